#pragma once
// The small windows of the project commands: project attributes, password,
// sub-project name, version mismatch, progress; and TProjectDialogs, which
// answers the project commands' questions with them.

#include "shell/project/u_LifeCycle.h"
#include "shell/ui/u_MessagePrompt.h"

#include <QDialog>

class QLineEdit;
class QLabel;
class QProgressBar;
class QTimer;

namespace kv {

// 新建工程属性: mode "new" or "edit".
class TfrmPrjAttr : public QDialog {
    Q_OBJECT
public:
    // `prompt` says the complaints (message boxes when null).
    TfrmPrjAttr(TPrjAttri& attri, bool newMode, QWidget* parent = nullptr, IUserPrompt* prompt = nullptr);
    QLineEdit* Field(TAttrField f) const;
    // 确定: checks the fields in order, shows the first complaint and
    // focuses its field; stores the input and closes with OK when all pass.
    void Confirm();
    TAttrInput Input() const;

private:
    TPrjAttri& attri_;
    IUserPrompt* prompt_;
    QLineEdit *name_, *owner_, *password_, *passwordAgain_, *lock_, *lockAgain_;
};

// 提示 / 请输入密码：
class TfrmInput : public QDialog {
    Q_OBJECT
public:
    explicit TfrmInput(QWidget* parent = nullptr);
    QString Text() const;
    QLineEdit* Edit() const { return edit_; }

private:
    QLineEdit* edit_;
};

// 请输入单项工程名称
class TfrmInputSPrjName : public QDialog {
    Q_OBJECT
public:
    TfrmInputSPrjName(const QString& current, QWidget* parent = nullptr, IUserPrompt* prompt = nullptr);
    QString Name() const;
    QLineEdit* Edit() const { return edit_; }
    void Confirm(); // a blank name says "单项工程名称不能为空！" and stays open

private:
    QLineEdit* edit_;
    IUserPrompt* prompt_;
};

// 文件版本提示
class Tfrm_UpdateProgram : public QDialog {
    Q_OBJECT
public:
    Tfrm_UpdateProgram(const TVersionInfo& program, const TVersionInfo& file, bool compatible,
                       QWidget* parent = nullptr);
    QString Notice() const;

private:
    QLabel* link_;
};

// A borderless progress window: a title, "请稍候....", a bar that a timer
// moves by 5 every 500 ms, wrapping at the maximum.
class TfrmProgress : public QDialog {
    Q_OBJECT
public:
    explicit TfrmProgress(QWidget* parent = nullptr);
    void Start(const QString& title, int maximum);
    void SetTitle(const QString& title);
    void Step(int n);
    void Finish();
    int Position() const;

private:
    QLabel* title_;
    QProgressBar* bar_;
    QTimer* timer_;
};

// A stay-on-top bar counted in parts, with an optional bold blue caption.
class TProcessBar : public QDialog {
    Q_OBJECT
public:
    explicit TProcessBar(QWidget* parent = nullptr);
    void Start(int parts, const QString& caption = {});
    void SetComplete(int n); // outside 0..100 counts as 100
    void SetCaption(const QString& caption);
    int Complete() const;

private:
    QLabel* caption_;
    QProgressBar* bar_;
};

class TProjectDialogs : public TPromptFor<TMessagePrompt, IProjectUi> {
public:
    explicit TProjectDialogs(QWidget* parent) : TPromptFor(parent), parent_(parent) {}
    std::optional<std::filesystem::path> ChooseFileToOpen(const std::filesystem::path& folder,
                                                          const std::string& filter) override;
    std::optional<std::filesystem::path> ChooseFileToSave(const std::filesystem::path& folder,
                                                          const std::string& filter,
                                                          const std::string& proposedName) override;
    std::optional<std::string> AskPassword() override;
    bool EditAttributes(TPrjAttri& attri, bool newMode) override;
    void ShowVersionMismatch(const TVersionInfo& program, const TVersionInfo& file, bool compatible) override;
    void ShowProjectFile(const std::filesystem::path&) override {}
    std::optional<std::filesystem::path> NewBidProject(TPrjAttri& attri) override;

private:
    QWidget* parent_;
};

// A dialog filter "label|patterns|label|patterns" as Qt wants it.
QString QtFilter(const std::string& filter);

} // namespace kv
