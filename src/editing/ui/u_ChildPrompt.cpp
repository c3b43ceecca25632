#include "editing/ui/u_ChildPrompt.h"

#include "shell/ui/u_ProjectDialogs.h"

#include <QApplication>
#include <QFileDialog>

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

std::optional<std::filesystem::path> TChildDialogs::ChooseImportFile(const std::string& defaultExtension,
                                                                    const std::string& filter) {
    QFileDialog dialog(parent_, QStringLiteral("打开"), {}, QtFilter(filter));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QString::fromStdString(defaultExtension).remove(0, 1));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

std::optional<std::filesystem::path> TChildDialogs::ChooseTemplateFile(bool save, const std::filesystem::path& folder,
                                                                      const std::string& extension) {
    const QString ext = QString::fromStdString(extension);
    QFileDialog dialog(parent_, save ? QString() : QStringLiteral("请选择要打开的模板..."),
                       QString::fromStdString(folder.string()), QStringLiteral("%1文件(*.%1)").arg(ext));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(ext);
    // The overwrite question is the window's own.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

std::optional<std::filesystem::path> TChildDialogs::ChooseFolder(const std::string& caption) {
    const QString folder = QFileDialog::getExistingDirectory(parent_, QString::fromStdString(caption));
    if (folder.isEmpty())
        return std::nullopt;
    return std::filesystem::path(folder.toStdString());
}

bool TChildDialogs::EditAttributes(TPrjAttri& attri) {
    TfrmPrjAttr dialog(attri, false, parent_);
    return dialog.exec() == QDialog::Accepted;
}

namespace {

// The progress window of long operations over TProcessBar.
class TProcessBarWindow : public IProgressWindow {
public:
    explicit TProcessBarWindow(QWidget* parent) : bar_(parent) { bar_.setWindowTitle(QStringLiteral("提示")); }
    void Open(const std::string& text, int maximum) override {
        bar_.Start(maximum, QString::fromStdString(text));
        Paint();
    }
    void SetText(const std::string& text) override {
        bar_.SetCaption(QString::fromStdString(text));
        Paint();
    }
    void StepBy(int delta) override {
        bar_.SetComplete(bar_.Complete() + delta);
        Paint();
    }
    void Close() override { bar_.hide(); }

private:
    static void Paint() { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }
    TProcessBar bar_;
};

} // namespace

IProgressWindow& TChildDialogs::Progress() {
    if (!progress_)
        progress_ = std::make_unique<TProcessBarWindow>(parent_);
    return *progress_;
}

} // namespace kv
