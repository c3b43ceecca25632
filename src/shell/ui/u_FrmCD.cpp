#include "shell/ui/u_FrmCD.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace fs = std::filesystem;

namespace kv {

TfrmCD::TfrmCD(const TBurnSetup& setup, IUserPrompt& prompt, QWidget* parent)
    : QDialog(parent), burner_(std::make_unique<TCDBurner>()), prompt_(prompt) {
    setObjectName(QStringLiteral("frmCD"));
    setWindowTitle(QStringLiteral("刻录"));
    logic_ = std::make_unique<TBurnCD>(setup, *burner_, prompt);

    auto* layout = new QVBoxLayout(this);
    auto* settings = new QGroupBox(QStringLiteral("刻录设置"));
    auto* form = new QFormLayout(settings);
    drives_ = new QComboBox;
    drives_->setObjectName(QStringLiteral("cbDrive"));
    drives_->setMinimumWidth(360);
    form->addRow(QStringLiteral("刻录机选择"), drives_);
    discId_ = new QLineEdit; // shown as the component offers it; nothing reads it
    discId_->setObjectName(QStringLiteral("edDiscId"));
    form->addRow(QStringLiteral("光盘识别码"), discId_);
    layout->addWidget(settings);

    memo_ = new QPlainTextEdit;
    memo_->setObjectName(QStringLiteral("mmLog"));
    memo_->setReadOnly(true);
    memo_->setMinimumHeight(220);
    layout->addWidget(memo_, 1);
    bar_ = new QProgressBar;
    bar_->setObjectName(QStringLiteral("pbBurn"));
    bar_->setRange(0, 100);
    bar_->setValue(0);
    layout->addWidget(bar_);

    auto* buttons = new QHBoxLayout;
    add_ = new QPushButton(QStringLiteral("添加文件"));
    add_->setObjectName(QStringLiteral("btnAdd"));
    burn_ = new QPushButton(QStringLiteral("刻录"));
    burn_->setObjectName(QStringLiteral("btnBurn"));
    exit_ = new QPushButton(QStringLiteral("退出"));
    exit_->setObjectName(QStringLiteral("btnExit"));
    buttons->addStretch(1);
    for (QPushButton* b : {add_, burn_, exit_})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    burn_->setEnabled(false);
    resize(560, 440);

    logic_->onLog = [this](const std::string& line) {
        memo_->appendPlainText(QString::fromStdString(line));
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    logic_->onProgress = [this](int position, int maximum) {
        bar_->setRange(0, std::max(maximum, 1));
        bar_->setValue(std::clamp(position, 0, std::max(maximum, 1)));
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };

    timer_ = new QTimer(this);
    timer_->setInterval(200);
    connect(timer_, &QTimer::timeout, this, [this] { Tick(); });
    connect(drives_, &QComboBox::activated, this, [this](int index) {
        logic_->SelectDrive(index);
        Refresh();
    });
    connect(add_, &QPushButton::clicked, this, [this] { AddFile(); });
    connect(burn_, &QPushButton::clicked, this, [this] { Burn(); });
    connect(exit_, &QPushButton::clicked, this, [this] {
        if (logic_->Finished())
            accept();
        else
            reject();
    });
}

TfrmCD::~TfrmCD() {
    if (busyCursor_)
        QApplication::restoreOverrideCursor();
}

bool TfrmCD::Open(const TBurnSetup& setup, IUserPrompt& prompt, QWidget* parent) {
    TfrmCD window(setup, prompt, parent);
    if (!window.logic_->InitDrives())
        prompt.Info("刻录机初始化失败！", "提示");
    return window.exec() == QDialog::Accepted;
}

void TfrmCD::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    // The checks run once the window is on the screen, so their progress shows.
    QTimer::singleShot(0, this, [this] {
        add_->setEnabled(false);
        exit_->setEnabled(false);
        logic_->Show();
        drives_->clear();
        for (const auto& d : logic_->Drives())
            drives_->addItem(QString::fromStdString(d.name), QString::fromStdString(d.address));
        drives_->setCurrentIndex(logic_->SelectedDrive());
        Refresh();
    });
}

void TfrmCD::reject() {
    // Esc and the close button do nothing while the disc is being written.
    if (logic_->Writing())
        return;
    QDialog::reject();
}

void TfrmCD::Refresh() {
    burn_->setEnabled(logic_->BurnEnabled() && !logic_->Writing());
    add_->setEnabled(logic_->AddEnabled());
    exit_->setEnabled(logic_->ExitEnabled());
    exit_->setText(QString::fromStdString(logic_->ExitCaption()));
}

void TfrmCD::AddFile() {
    const fs::path folder = logic_->FileFolder();
    std::optional<fs::path> file;
    if (chooseFile) {
        file = chooseFile(folder);
    } else {
        const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("选择刻录文件"),
                                                            QString::fromStdString(folder.string()));
        if (!chosen.isEmpty())
            file = fs::path(chosen.toStdString());
    }
    std::error_code ec;
    if (!file || !fs::is_regular_file(*file, ec))
        return;
    logic_->AddFile(*file);
    Refresh();
}

void TfrmCD::Burn() {
    if (!logic_->Burn()) {
        Refresh();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    busyCursor_ = true;
    Refresh();
    timer_->start();
}

void TfrmCD::Tick() {
    if (logic_->Poll())
        return;
    timer_->stop();
    if (busyCursor_) {
        QApplication::restoreOverrideCursor();
        busyCursor_ = false;
    }
    // 退出 now reads 完成！ and closes with OK, or 关闭 after a write error.
    Refresh();
}

} // namespace kv
