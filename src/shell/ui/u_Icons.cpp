#include "shell/ui/u_Icons.h"

#include "core/u_Global.h"

#include <QAction>
#include <QFileInfo>

namespace kv {

namespace {

// Menu and toolbar items of the same command share an icon.
const std::map<QString, QString>& IconOfItem() {
    static const std::map<QString, QString> icons = {
        {"TbxNew", "x-office-document"},      {"TspNew", "x-office-document"},
        {"TbxOpen", "folder-open"},           {"TspOpen", "folder-open"},
        {"TbxSave", "media-floppy"},          {"TspSave", "media-floppy"},
        {"TbxSaveF", "media-floppy"},         {"TbxClose", "folder"},
        {"TspColse", "folder"},               {"TbxMeunSet", "preferences-system"},
        {"TbxFrmSet", "preferences-system"},  {"TbxRowSet", "preferences-system"},
        {"TBXBS", "package-x-generic"},       {"TspFile", "package-x-generic"},
        {"TbxExport", "text-xml"},  {"TbxImport", "folder-download"},
        {"TspImport", "folder-download"},     {"TspExport", "text-xml"},
        {"TspImportOther", "folder-documents"}, {"TspSetPS", "accessories-notes"},
        {"TspCalCheck", "accessories-calculator"}, {"TspCheck", "security-high"},
        {"TbxWrite", "media-cdrom"},          {"TspKL", "media-cdrom"},
        {"TspReport", "printer"},             {"SpTBXSubmenuItem1", "printer"},
        {"SpTBXSubmenuItem2", "printer"},     {"TspDH", "preferences-desktop-navigation"},
        {"TspBrowserPDF", "application-pdf"}, {"TbxExit", "system-shutdown"},
        {"TspExit", "system-shutdown"},       {"TbxHelp", "help-browser"},
        {"TbxHomePage", "applications-internet"}, {"TbxUpdate", "system-software-update"},
    };
    return icons;
}

QIcon ShippedIcon(const QString& name) {
    const QString file =
        QString::fromStdString((Folders().programFolder / "icons").string()) + QLatin1Char('/') + name + ".svg";
    if (QFileInfo::exists(file))
        return QIcon(file);
    return QIcon::fromTheme(name);
}

} // namespace

QIcon ProgramIcon() {
    return ShippedIcon(QStringLiteral("kvbd"));
}

QIcon CommandIcon(const QString& item) {
    if (item == QLatin1String("bx6"))
        return ProgramIcon();
    const auto it = IconOfItem().find(item);
    return it == IconOfItem().end() ? QIcon() : ShippedIcon(it->second);
}

void ApplyCommandIcons(const std::map<QString, QAction*>& items) {
    for (const auto& [name, action] : items)
        if (const QIcon icon = CommandIcon(name); !icon.isNull())
            action->setIcon(icon);
}

QStringList CommandIconNames() {
    QStringList names;
    for (const auto& [item, icon] : IconOfItem())
        if (!names.contains(icon))
            names << icon;
    return names;
}

} // namespace kv
