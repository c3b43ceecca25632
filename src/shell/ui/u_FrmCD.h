#pragma once
// 刻录: the burn window over TBurnCD. It checks the project when it shows,
// stages the chosen tender or bid file and burns it, reading the burner's
// counters on a timer.

#include "packaging/u_BurnCD.h"

#include <QDialog>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kv {

class TfrmCD : public QDialog {
    Q_OBJECT
public:
    TfrmCD(const TBurnSetup& setup, IUserPrompt& prompt, QWidget* parent = nullptr);
    ~TfrmCD() override;

    // The window over the project: "刻录机初始化失败！" when the burner has no
    // drive to offer, then the window, modally. True when it closed with OK.
    static bool Open(const TBurnSetup& setup, IUserPrompt& prompt, QWidget* parent = nullptr);

    // The open-file dialog of 添加文件 ("选择刻录文件"); tests answer it.
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path& folder)> chooseFile;

    TBurnCD& Logic() { return *logic_; }
    QComboBox* DriveList() const { return drives_; }
    QPlainTextEdit* LogMemo() const { return memo_; }
    QProgressBar* Bar() const { return bar_; }
    QPushButton* AddButton() const { return add_; }
    QPushButton* BurnButton() const { return burn_; }
    QPushButton* ExitButton() const { return exit_; }

    // 添加文件 and 刻录, as the buttons run them.
    void AddFile();
    void Burn();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void Refresh();
    void Tick();

    std::unique_ptr<TCDBurner> burner_;
    std::unique_ptr<TBurnCD> logic_;
    IUserPrompt& prompt_;
    QComboBox* drives_;
    QLineEdit* discId_;
    QPlainTextEdit* memo_;
    QProgressBar* bar_;
    QPushButton* add_;
    QPushButton* burn_;
    QPushButton* exit_;
    QTimer* timer_;
    bool shown_ = false;
    bool busyCursor_ = false;
};

} // namespace kv
