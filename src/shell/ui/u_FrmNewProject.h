#pragma once
// 新建投标工程: the bidder picks the tender file of the trading platform, sees
// what it is, and starts the bid project from it with 确定.

#include "packaging/u_NewProject.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kv {

class TFrm_NewProject : public QDialog {
    Q_OBJECT
public:
    // `chooseFile` asks for the tender file (a file dialog in the program).
    TFrm_NewProject(const std::filesystem::path& projectsFolder, const std::filesystem::path& programFolder,
                    TPrjAttri& attri, IUserPrompt& prompt,
                    std::function<std::optional<std::filesystem::path>()> chooseFile, QWidget* parent = nullptr);

    // The project file to import after 确定, when it is there.
    const std::optional<std::filesystem::path>& ProjectFile() const { return projectFile_; }
    // The ".." button: choose and read a tender file.
    void ImportTenderFile();
    void Confirm();

private:
    TNewBidProject model_;
    TPrjAttri& attri_;
    IUserPrompt& prompt_;
    std::function<std::optional<std::filesystem::path>()> chooseFile_;
    std::optional<std::filesystem::path> projectFile_;
    QLineEdit* file_;
    QLineEdit* name_;
    QLineEdit* code_;
    QLineEdit* tenderee_;
    QPlainTextEdit* log_;
    QPushButton* browse_;
    QPushButton* ok_;
};

} // namespace kv
