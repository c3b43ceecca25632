// The main window's commands: the command table, the menu bar and the toolbar
// built from it, and the action of each command.

#include "core/u_Global.h"
#include "core/u_IniFile.h"
#include "editing/uKVDataControl.h"
#include "editing/ui/ut_Child.h"
#include "reports/ui/u_PDFViewer.h"
#include "shell/ui/u_Icons.h"
#include "shell/ui/u_ProjectDialogs.h"
#include "shell/ui/u_SettingsCommands.h"
#include "shell/ui/ut_Main.h"

#include <QAction>
#include <QDesktopServices>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QToolBar>
#include <QUrl>
#include <cstring>

namespace fs = std::filesystem;

namespace kv {

const std::vector<TMainCommand>& TfrmMain::Commands() {
    using N = TNeeds;
    const QKeySequence none;
    static const char* const oneProject = "只能对一个工程进行操作！";
    static const char* const forChecks = "请首先打开工程项目，才能进行检查!";
    // clang-format off
    static const std::vector<TMainCommand> table = {
        // menu item, toolbar item, caption, shortcut, busy-guarded, needs, message when not, icon, action
        {"TbxNew", "TspNew", "新建", QKeySequence::New, true, N::NoProject, oneProject, "x-office-document", &TfrmMain::New},
        {"TbxOpen", "TspOpen", "打开", QKeySequence::Open, true, N::NoProject, oneProject, "folder-open", &TfrmMain::Open},
        {"TbxSave", "TspSave", "保存", QKeySequence::Save, true, N::Project, nullptr, "media-floppy", &TfrmMain::Save},
        {"TbxClose", "TspColse", "关闭", none, true, N::Project, nullptr, "folder", &TfrmMain::Close},
        {nullptr, "TspImport", "导入标准接口数据", none, true, N::Project, nullptr, "folder-download", &TfrmMain::ImportStandardData},
        {nullptr, "TspImportOther", "导入其他专业组价明细", none, true, N::ProjectWindow, nullptr, "folder-documents", &TfrmMain::ImportSpecialtyPDF},
        {nullptr, "TspExport", "导出标准接口数据", none, true, N::Project, nullptr, "text-xml", &TfrmMain::ExportStandardData},
        {nullptr, "TspSetPS", "设置评审", none, true, N::Project, "请首先打开工程项目，才能进行详细评审设置", "accessories-notes", &TfrmMain::EditEvaluation},
        {nullptr, "TspCalCheck", "计算性检查", none, true, N::Project, forChecks, "accessories-calculator", &TfrmMain::CalculationCheck},
        {nullptr, "TspCheck", "规范性检查", none, true, N::Project, forChecks, "security-high", &TfrmMain::ConformityCheck},
        {"TBXBS", "TspFile", "生成标书", none, false, N::Project, nullptr, "package-x-generic", &TfrmMain::GenerateFile},
        // The warning about a missing generation comes before any project check.
        {"TbxWrite", "TspKL", "刻录", none, true, N::Anything, nullptr, "media-cdrom", &TfrmMain::OpenBurnWindow},
        {nullptr, "TspReport", "报表打印", none, true, N::ProjectWindow, "请首先打开工程项目", "printer", &TfrmMain::PrintReports},
        {nullptr, "TspDH", "项目导航栏", none, false, N::Anything, nullptr, "preferences-desktop-navigation", &TfrmMain::ToggleNavigation},
        {nullptr, "TspBrowserPDF", "浏览PDF", none, false, N::Anything, nullptr, "application-pdf", &TfrmMain::BrowsePDF},
        {"TbxExit", "TspExit", "退出", QKeySequence(Qt::CTRL | Qt::Key_Q), true, N::Anything, nullptr, "system-shutdown", &TfrmMain::Exit},
        {"TbxMeunSet", nullptr, "菜单设置", none, true, N::Anything, nullptr, "preferences-system", &TfrmMain::MenuSettings},
        {"TbxFrmSet", nullptr, "插页设置", none, true, N::Anything, nullptr, "preferences-system", &TfrmMain::PageSettings},
        {"TbxRowSet", nullptr, "列设置", none, true, N::Anything, nullptr, "preferences-system", &TfrmMain::ColumnSettings},
        {"TbxSaveF", nullptr, "保存标书", none, true, N::Project, nullptr, "media-floppy", &TfrmMain::Save},
        {"TbxExport", nullptr, "导出标书", none, false, N::Project, nullptr, "text-xml", &TfrmMain::Export},
        // The life cycle says why when a project is open.
        {"TbxImport", nullptr, "导入标书", none, false, N::Anything, nullptr, "folder-download", &TfrmMain::Import},
        {"SpTBXSubmenuItem1", nullptr, "招标报表", none, false, N::Anything, nullptr, "printer", nullptr},
        {"SpTBXSubmenuItem2", nullptr, "投标报表", none, false, N::Anything, nullptr, "printer", nullptr},
        {"Tbxcascade", nullptr, "层叠窗口", none, false, N::Anything, nullptr, nullptr, &TfrmMain::Cascade},
        {"TbxHorizontal", nullptr, "水平排列", none, false, N::Anything, nullptr, nullptr, &TfrmMain::Tile},
        {"TbxVertical", nullptr, "垂直排列", none, false, N::Anything, nullptr, nullptr, &TfrmMain::Tile},
        {"TbxHelp", nullptr, "帮助", QKeySequence(Qt::Key_F1), false, N::Anything, nullptr, "help-browser", &TfrmMain::ShowHelp},
        {"TbxHomePage", nullptr, "公司主页", QKeySequence(Qt::CTRL | Qt::Key_H), false, N::Anything, nullptr, "applications-internet", &TfrmMain::OpenHomePage},
        {"TbxUpdate", nullptr, "检查更新", none, false, N::Anything, nullptr, "system-software-update", &TfrmMain::CheckForUpdate},
        {"bx6", nullptr, "关于", QKeySequence(Qt::CTRL | Qt::Key_A), false, N::Anything, nullptr, "kvbd", &TfrmMain::ShowAbout},
    };
    // clang-format on
    return table;
}

namespace {

// The menu bar: its menus and their items in order; "-" is a separator.
struct TMenuLayout {
    const char* title;
    std::vector<const char*> items;
};

const std::vector<TMenuLayout>& MenuBarLayout() {
    static const std::vector<TMenuLayout> menus = {
        {"文件",
         {"TbxNew", "TbxOpen", "TbxMeunSet", "TbxFrmSet", "TbxRowSet", "-", "TbxSave", "TbxClose",
          "TBXBS", "TbxSaveF", "TbxExport", "TbxImport", "-", "TbxExit"}},
        {"刻录", {"TbxWrite"}},
        {"报表", {"SpTBXSubmenuItem1", "SpTBXSubmenuItem2"}},
        {"窗口", {"Tbxcascade", "TbxHorizontal", "TbxVertical"}},
        {"帮助", {"TbxHelp", "TbxHomePage", "TbxUpdate", "bx6"}},
    };
    return menus;
}

} // namespace

QStringList CommandIconNames() {
    QStringList names;
    for (const TMainCommand& c : TfrmMain::Commands())
        if (c.icon && !names.contains(QString::fromUtf8(c.icon)))
            names << QString::fromUtf8(c.icon);
    return names;
}

void TfrmMain::BuildCommands() {
    const auto make = [this](const TMainCommand& c, const char* name, bool withKeys) {
        auto* a = new QAction(QString::fromUtf8(c.caption), this);
        a->setObjectName(QString::fromUtf8(name));
        if (withKeys && !c.keys.isEmpty())
            a->setShortcut(c.keys);
        if (c.icon)
            a->setIcon(ShippedIcon(QString::fromUtf8(c.icon)));
        connect(a, &QAction::triggered, this, [this, &c] { Run(c); });
        items_[a->objectName()] = a;
        return a;
    };
    for (const TMainCommand& c : Commands()) {
        if (c.menuItem)
            make(c, c.menuItem, true);
        if (c.toolItem)
            toolbar_->addAction(make(c, c.toolItem, false));
    }
    for (const TMenuLayout& layout : MenuBarLayout()) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(layout.title));
        for (const char* name : layout.items) {
            if (std::strcmp(name, "-") == 0) {
                menu->addSeparator();
            } else if (QAction* a = Item(QString::fromUtf8(name))) {
                menu->addAction(a);
            } else {
                qFatal("menu item %s has no command", name);
            }
        }
    }
    tenderReports_ = new QMenu(QStringLiteral("招标报表"), this);
    bidReports_ = new QMenu(QStringLiteral("投标报表"), this);
    Item(QStringLiteral("SpTBXSubmenuItem1"))->setMenu(tenderReports_);
    Item(QStringLiteral("SpTBXSubmenuItem2"))->setMenu(bidReports_);
}

bool TfrmMain::Has(TNeeds needs) {
    switch (needs) {
    case TNeeds::NoProject:
        return !lifeCycle_->Project();
    case TNeeds::Project:
        return lifeCycle_->Project() != nullptr;
    case TNeeds::ProjectWindow:
        return dynamic_cast<IChildD*>(lifeCycle_->Host()) != nullptr;
    case TNeeds::Anything:
        break;
    }
    return true;
}

void TfrmMain::Run(const TMainCommand& command) {
    if (command.busyGuarded && BusyFlag())
        return;
    if (!Has(command.needs)) {
        if (command.missing)
            uiProxy_->Info(command.missing, "提示");
        return;
    }
    if (command.action)
        command.action(*this);
}

void TfrmMain::AfterOpen(bool ok) {
    // Import reports success also when no window opened.
    if (!ok || !lifeCycle_->Project())
        return;
    ShowProjectState(QString::fromStdString(lifeCycle_->CurrentFile().string()));
    ApplyMenuState(true);
}

void TfrmMain::New() {
    AfterOpen(lifeCycle_->New());
}

void TfrmMain::Open() {
    AfterOpen(lifeCycle_->Open());
}

void TfrmMain::Import() {
    AfterOpen(lifeCycle_->Import());
}

void TfrmMain::Save() {
    if (lifeCycle_->Save())
        ShowProjectState(QString::fromStdString(lifeCycle_->CurrentFile().string()));
}

void TfrmMain::Export() {
    lifeCycle_->Export();
}

void TfrmMain::Exit() {
    close();
}

void TfrmMain::MenuSettings() {
    MenuSettingsCommand(menuBar(), toolbar_, this, [this] {
        // The new settings show at once; maintenance mode keeps everything shown.
        if (lifeCycle_->Project() && MaintenanceMode())
            OnProjectState(0, 2);
        else
            ApplyMenuState(lifeCycle_->Project() != nullptr);
    });
}

void TfrmMain::PageSettings() {
    PageSettingsCommand(lifeCycle_->Host(), MaintenanceMode(), *uiProxy_, this);
}

void TfrmMain::ColumnSettings() {
    ColumnSettingsCommand(lifeCycle_->Host(), *uiProxy_);
}

void TfrmMain::ImportStandardData() {
    lifeCycle_->Host()->ImportStandardData();
}

void TfrmMain::ImportSpecialtyPDF() {
    dynamic_cast<IChildD&>(*lifeCycle_->Host()).ImportSpecialtyPDF();
}

void TfrmMain::ExportStandardData() {
    lifeCycle_->Host()->ExportStandardData();
}

void TfrmMain::CalculationCheck() {
    if (OpenChecks)
        OpenChecks(0);
}

void TfrmMain::ConformityCheck() {
    if (OpenChecks)
        OpenChecks(1);
}

void TfrmMain::ToggleNavigation() {
    if (QWidget* tree =
            projectSub_ ? projectSub_->findChild<QWidget*>(QStringLiteral("NavTree")) : nullptr)
        tree->setVisible(!tree->isVisible());
}

void TfrmMain::BrowsePDF() {
    const fs::path pdf = lifeCycle_->PdfToShow();
    std::error_code ec;
    if (pdf.empty() || !fs::exists(pdf, ec)) {
        dialogs_->Info("PDF文件不存在！", "提示");
        return;
    }
    TPDFControl viewer(true, this);
    viewer.ShowFile(QString::fromStdString(pdf.string()));
    viewer.ShowModal();
}

void TfrmMain::Cascade() {
    mdi_->cascadeSubWindows();
}

void TfrmMain::Tile() {
    mdi_->tileSubWindows();
}

void TfrmMain::ShowHelp() {
    // The help is an HTML or PDF file beside the program.
    for (const char* name : {"help.html", "help.pdf"}) {
        const fs::path file = Folders().programFolder / name;
        std::error_code ec;
        if (fs::exists(file, ec)) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
            return;
        }
    }
    dialogs_->Info("帮助文件不存在！", "提示");
}

void TfrmMain::OpenHomePage() {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(HomePage())));
}

void TfrmMain::CheckForUpdate() {
    const TVersionInfo v =
        TVersionInfo::FromIni(TIniFile::Load(Folders().programFolder / "Version.ini"));
    QDesktopServices::openUrl(QUrl(QString::fromStdString(v.URL)));
}

} // namespace kv
