#pragma once
// The check result window: runs the configured checks of one kind over the
// whole project and each sub-project, grades the project, lists the
// findings by sub-project and table, goes to a finding's row in the project
// window, previews the check report and (computational checks) applies the
// corrections. One window at a time.

#include "checks/u_CheckManager.h"
#include "checks/u_CheckResultStore.h"
#include "core/u_Prompt.h"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace kv {

class IChildD;
class TProcessBar;
class TProjectWorkspace;

// What the window works on: the project window (as the commands and as the
// host of the checks) and its project.
struct TCheckedProject {
    IChildD* child = nullptr;
    ICheckHost* host = nullptr;
    TProjectWorkspace* workspace = nullptr;
    bool tenderSide = false;
    std::filesystem::path programFolder;
};

class TfrmCheckResult : public QDialog {
    Q_OBJECT
public:
    // The two check commands: opens the window of `kind` (0 computational,
    // 1 normative) for the project, reusing the open one of the same kind.
    // Null after saying why when the kind's rules are missing. Without a
    // prompt the window asks with message boxes of its own.
    static TfrmCheckResult* Open(const TCheckedProject& project, int kind, IUserPrompt* prompt = nullptr,
                                 QWidget* parent = nullptr);
    // The open window, null when none is open.
    static TfrmCheckResult* Current();
    ~TfrmCheckResult() override;

    // 检查 / 重新检查: the whole project, then every sub-project.
    void RunChecks();
    // 修正: carries the recalculated values of the current sub-project's
    // findings into its rows.
    bool Revise();
    // 预览: the check report of the last run as PDF in the viewer; the PDF
    // file, empty when there is nothing to show.
    std::filesystem::path Preview(bool show = true);
    // A double click on a finding: its row in the project window.
    void LocateFinding(QTreeWidgetItem* item);

    int Kind() const { return kind_; }
    const TCheckSummary& Summary() const { return summary_; }
    QTreeWidget* IndexTree() const { return index_; }
    QTreeWidget* DetailTree() const { return details_; }
    QComboBox* Filter() const { return filter_; }
    QLabel* ResultLabel() const { return result_; }
    QLabel* TipsLabel() const { return tips_; }
    QPushButton* CheckButton() const { return check_; }
    QPushButton* ReviseButton() const { return revise_; }
    QTabWidget* Pages() const { return pages_; }
    // The status pictures shown now ("chk_22.png" ...), empty when missing.
    QString LeftPicture() const { return leftName_; }
    QString RightPicture() const { return rightName_; }
    TCheckManger& Manager() { return manager_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TfrmCheckResult(const TCheckedProject& project, int kind, std::unique_ptr<TCheckRW> config, IUserPrompt* prompt,
                    QWidget* parent);
    void BuildIndex();
    void BuildDetails();
    void ShowSummary();
    void ShowGradePictures(int grade);
    void Progress(int position, int max, const std::string& text);
    TCheckManger::TRun BaseRun() const;
    std::vector<std::string> CheckTypes() const;

    TCheckedProject project_;
    int kind_;
    std::unique_ptr<TCheckRW> config_;
    std::unique_ptr<IUserPrompt> ownPrompt_; // message boxes over this window
    IUserPrompt* prompt_;
    TCheckManger manager_;
    TCheckSummary summary_;
    bool hasRun_ = false;

    QLabel* leftPicture_;
    QLabel* rightPicture_;
    QString leftName_, rightName_;
    QLabel* result_;
    QLabel* tips_;
    QPushButton* check_;
    QProgressBar* bar_;
    QTabWidget* pages_;
    QTreeWidget* index_;
    QTreeWidget* details_;
    QComboBox* filter_;
    QPushButton* revise_;
    QPushButton* preview_;
    std::unique_ptr<TProcessBar> progress_;
};

} // namespace kv
