#include "shell/ui/u_Icons.h"

#include "core/u_Global.h"

#include <QFileInfo>

namespace kv {

QIcon ShippedIcon(const QString& name) {
    const QString file = QString::fromStdString((Folders().programFolder / "icons").string()) +
                         QLatin1Char('/') + name + ".svg";
    if (QFileInfo::exists(file))
        return QIcon(file);
    return QIcon::fromTheme(name);
}

QIcon ProgramIcon() {
    return ShippedIcon(QStringLiteral("kvbd"));
}

} // namespace kv
