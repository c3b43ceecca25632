#include "editing/ui/u_ChildPrompt.h"

#include "shell/ui/u_ProjectDialogs.h"

namespace kv {

std::optional<std::string> TChildDialogs::AskSubProjectName(const std::string& proposed) {
    TfrmInputSPrjName dialog(QString::fromStdString(proposed), parent_);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Name().toStdString();
}

std::optional<std::string> TChildDialogs::AskPassword() {
    TfrmInput dialog(parent_);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Text().toStdString();
}

} // namespace kv
