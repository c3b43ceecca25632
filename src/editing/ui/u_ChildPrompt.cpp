#include "editing/ui/u_ChildPrompt.h"

#include "shell/u_Codec.h"

#include <QInputDialog>
#include <QLineEdit>

namespace kv {

std::optional<std::string> TChildDialogs::AskSubProjectName(const std::string& proposed) {
    for (;;) {
        bool ok = false;
        const QString name = QInputDialog::getText(parent_, QStringLiteral("请输入单项工程名称"), QString(),
                                                   QLineEdit::Normal, QString::fromStdString(proposed).trimmed(), &ok);
        if (!ok)
            return std::nullopt;
        if (!name.trimmed().isEmpty())
            return name.trimmed().toStdString();
        Info("单项工程名称不能为空！");
    }
}

std::optional<std::string> TChildDialogs::AskPassword() {
    bool ok = false;
    const QString text = QInputDialog::getText(parent_, QStringLiteral("提示"), QStringLiteral("请输入密码："),
                                               QLineEdit::Password, QString(), &ok);
    if (!ok)
        return std::nullopt;
    return text.toStdString();
}

} // namespace kv
