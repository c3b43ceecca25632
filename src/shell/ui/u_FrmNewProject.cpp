#include "shell/ui/u_FrmNewProject.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

} // namespace

TFrm_NewProject::TFrm_NewProject(const std::filesystem::path& projectsFolder,
                                 const std::filesystem::path& programFolder, TPrjAttri& attri, IUserPrompt& prompt,
                                 std::function<std::optional<std::filesystem::path>()> chooseFile, QWidget* parent)
    : QDialog(parent),
      model_(projectsFolder, programFolder,
             [this](const std::string& line) {
                 log_->appendPlainText(Q(line));
                 QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
             },
             &prompt),
      attri_(attri), prompt_(prompt), chooseFile_(std::move(chooseFile)) {
    setWindowTitle(QStringLiteral("新建投标工程"));
    setObjectName(QStringLiteral("TFrm_NewProject"));
    resize(560, 420);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    const auto readOnly = [](const char* name) {
        auto* edit = new QLineEdit;
        edit->setReadOnly(true);
        edit->setObjectName(QString::fromUtf8(name));
        return edit;
    };
    file_ = readOnly("edtFile");
    browse_ = new QPushButton(QStringLiteral(".."));
    browse_->setObjectName(QStringLiteral("btnImport"));
    browse_->setFixedWidth(32);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(file_);
    fileRow->addWidget(browse_);
    form->addRow(QStringLiteral("招标文件"), fileRow);
    name_ = readOnly("edtName");
    code_ = readOnly("edtCode");
    tenderee_ = readOnly("edtTenderee");
    form->addRow(QStringLiteral("项目名称"), name_);
    form->addRow(QStringLiteral("项目编码"), code_);
    form->addRow(QStringLiteral("招标人"), tenderee_);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("招标文件解析进程：")));
    log_ = new QPlainTextEdit;
    log_->setReadOnly(true);
    log_->setObjectName(QStringLiteral("memLog"));
    log_->setStyleSheet(QStringLiteral("QPlainTextEdit { color: red; }"));
    layout->addWidget(log_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ok_ = new QPushButton(QStringLiteral("确定"));
    ok_->setObjectName(QStringLiteral("btnOK"));
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(browse_, &QPushButton::clicked, this, &TFrm_NewProject::ImportTenderFile);
    connect(ok_, &QPushButton::clicked, this, &TFrm_NewProject::Confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrm_NewProject::ImportTenderFile() {
    ok_->setEnabled(false);
    browse_->setEnabled(false);
    if (const auto chosen = chooseFile_ ? chooseFile_() : std::nullopt) {
        for (QLineEdit* e : {file_, name_, code_, tenderee_})
            e->clear();
        log_->clear();
        file_->setText(Q(chosen->string()));
        model_.ReadTenderFile(*chosen);
        const TNewBidState& s = model_.State();
        name_->setText(Q(s.projectName));
        code_->setText(Q(s.projectCode));
        tenderee_->setText(Q(s.tenderee));
    }
    ok_->setEnabled(true);
    browse_->setEnabled(true);
}

void TFrm_NewProject::Confirm() {
    bool accepted = false;
    projectFile_ = model_.Confirm(attri_, prompt_, accepted);
    if (accepted)
        accept();
}

} // namespace kv
