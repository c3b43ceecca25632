#include "shell/ui/u_ProjectDialogs.h"

#include "shell/ui/u_FrmNewProject.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kv {
namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

QString QtFilter(const std::string& filter) {
    // "label|patterns|..." -> "label (patterns);;..."
    const QStringList parts = Q(filter).split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the patterns out of "label (patterns)" only when they are
        // ASCII; Chinese extensions (*.招标文件) go as the bare patterns.
        bool ascii = true;
        for (const QChar c : patterns)
            ascii = ascii && c.unicode() < 0x80;
        out << (ascii ? parts[i] + QStringLiteral(" (") + patterns + QStringLiteral(")") : patterns);
    }
    return out.join(QStringLiteral(";;"));
}

TfrmPrjAttr::TfrmPrjAttr(TPrjAttri& attri, bool newMode, QWidget* parent, IUserPrompt* prompt)
    : QDialog(parent), attri_(attri), prompt_(prompt) {
    setWindowTitle(QStringLiteral("新建工程属性"));
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral("以下各项均为必填项。工程密码随招标光盘交给投标人，用于打开招标文件；"
                                           "清单锁定密码随书面变更通知交给投标人，用于按通知修改清单。"));
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* form = new QFormLayout;
    auto field = [&](const char* label, bool masked) {
        auto* e = new QLineEdit;
        if (masked)
            e->setEchoMode(QLineEdit::Password);
        form->addRow(QString::fromUtf8(label), e);
        return e;
    };
    name_ = field("工程名称", false);
    owner_ = field("建设单位", false);
    password_ = field("工程密码", true);
    passwordAgain_ = field("重复工程密码", true);
    lock_ = field("清单锁定密码", true);
    lockAgain_ = field("重复锁定密码", true);
    layout->addLayout(form);
    if (!newMode) {
        name_->setText(Q(attri.projectName));
        owner_->setText(Q(attri.owner));
        // The stored passwords are not shown; "*" keeps them.
        for (QLineEdit* e : {password_, passwordAgain_, lock_, lockAgain_})
            e->setText(QStringLiteral("******"));
    }
    // Enter moves to the next field, as in the data-entry forms users know.
    const std::vector<QLineEdit*> order = {name_, owner_, password_, passwordAgain_, lock_, lockAgain_};
    for (std::size_t i = 0; i + 1 < order.size(); ++i)
        connect(order[i], &QLineEdit::returnPressed, order[i + 1], qOverload<>(&QWidget::setFocus));
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmPrjAttr::Confirm);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(460, 300);
}

QLineEdit* TfrmPrjAttr::Field(TAttrField f) const {
    switch (f) {
    case TAttrField::ProjectName: return name_;
    case TAttrField::Owner: return owner_;
    case TAttrField::Password: return password_;
    case TAttrField::PasswordAgain: return passwordAgain_;
    case TAttrField::LockPassword: return lock_;
    case TAttrField::LockPasswordAgain: return lockAgain_;
    default: return nullptr;
    }
}

TAttrInput TfrmPrjAttr::Input() const {
    return {name_->text().toStdString(),     owner_->text().toStdString(), password_->text().toStdString(),
            passwordAgain_->text().toStdString(), lock_->text().toStdString(), lockAgain_->text().toStdString()};
}

void TfrmPrjAttr::Confirm() {
    const TAttrInput input = Input();
    const TAttrCheck check = CheckAttrInput(input);
    if (!check.message.empty()) {
        if (prompt_)
            prompt_->Info(check.message, "提示");
        else
            TMessagePrompt(this).Info(check.message, "提示");
        if (QLineEdit* f = Field(check.focus))
            f->setFocus();
        return;
    }
    ApplyAttrInput(input, attri_);
    accept();
}

TfrmInput::TfrmInput(QWidget* parent) : QDialog(parent), edit_(new QLineEdit) {
    setWindowTitle(QStringLiteral("提示"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("请输入密码：")));
    edit_->setEchoMode(QLineEdit::Password);
    layout->addWidget(edit_);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString TfrmInput::Text() const {
    return edit_->text();
}

TfrmInputSPrjName::TfrmInputSPrjName(const QString& current, QWidget* parent, IUserPrompt* prompt)
    : QDialog(parent), edit_(new QLineEdit(current.trimmed())), prompt_(prompt) {
    setWindowTitle(QStringLiteral("请输入单项工程名称"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(edit_);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("确定(&O)"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消(&C)"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmInputSPrjName::Confirm);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString TfrmInputSPrjName::Name() const {
    return edit_->text().trimmed();
}

void TfrmInputSPrjName::Confirm() {
    if (Name().isEmpty()) {
        if (prompt_)
            prompt_->Info("单项工程名称不能为空！", "提示");
        else
            TMessagePrompt(this).Info("单项工程名称不能为空！", "提示");
        return;
    }
    accept();
}

Tfrm_UpdateProgram::Tfrm_UpdateProgram(const TVersionInfo& program, const TVersionInfo& file, bool compatible,
                                       QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("文件版本提示"));
    auto* layout = new QVBoxLayout(this);
    for (const auto& [title, v] : {std::pair{QStringLiteral("主程序版本"), &program}, std::pair{QStringLiteral("文件版本"), &file}}) {
        auto* box = new QGroupBox(title);
        auto* form = new QFormLayout(box);
        form->addRow(QStringLiteral("版 本 号"), new QLabel(Q(v->VersionNo)));
        form->addRow(QStringLiteral("地    区"), new QLabel(Q(v->AreaName)));
        form->addRow(QStringLiteral("计价规范"), new QLabel(QString()));
        layout->addWidget(box);
    }
    link_ = new QLabel(compatible ? QStringLiteral("当前版本不一致,但可以兼容使用，建议更新")
                                  : QStringLiteral("主程序版本与文件版本不一致，请下载相应的程序打开此文件"));
    link_->setToolTip(Q(program.URL));
    link_->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    layout->addWidget(link_);
    auto* ok = new QPushButton(QStringLiteral("确定"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
}

QString Tfrm_UpdateProgram::Notice() const {
    return link_->text();
}

TfrmProgress::TfrmProgress(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog) {
    auto* layout = new QVBoxLayout(this);
    title_ = new QLabel;
    layout->addWidget(title_);
    layout->addWidget(new QLabel(QStringLiteral("请稍候....")));
    bar_ = new QProgressBar;
    bar_->setTextVisible(false);
    layout->addWidget(bar_);
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, [this] { Step(5); });
    setFixedSize(342, 93);
}

void TfrmProgress::Start(const QString& title, int maximum) {
    title_->setText(title);
    bar_->setRange(0, maximum);
    bar_->setValue(0);
    show();
    raise();
    timer_->start(500);
}

void TfrmProgress::SetTitle(const QString& title) {
    title_->setText(title);
    title_->repaint();
}

void TfrmProgress::Step(int n) {
    int v = bar_->value() + n;
    if (v >= bar_->maximum())
        v = 0;
    bar_->setValue(v);
    repaint();
}

void TfrmProgress::Finish() {
    timer_->stop();
    hide();
}

int TfrmProgress::Position() const {
    return bar_->value();
}

TProcessBar::TProcessBar(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog | Qt::WindowStaysOnTopHint) {
    auto* layout = new QVBoxLayout(this);
    caption_ = new QLabel;
    caption_->setStyleSheet(QStringLiteral("font-weight: bold; color: blue;"));
    layout->addWidget(caption_);
    bar_ = new QProgressBar;
    layout->addWidget(bar_);
}

void TProcessBar::Start(int parts, const QString& caption) {
    bar_->setRange(0, std::max(1, parts));
    bar_->setValue(0);
    caption_->setText(caption);
    caption_->setVisible(!caption.isEmpty());
    show();
}

void TProcessBar::SetComplete(int n) {
    bar_->setValue(n < 0 || n > 100 ? std::min(100, bar_->maximum()) : std::min(n, bar_->maximum()));
}

void TProcessBar::SetCaption(const QString& caption) {
    if (caption_->isVisible())
        caption_->setText(caption);
}

int TProcessBar::Complete() const {
    return bar_->value();
}

std::optional<std::filesystem::path> TProjectDialogs::ChooseFileToOpen(const std::filesystem::path& folder,
                                                                      const std::string& filter) {
    const QString file = QFileDialog::getOpenFileName(parent_, QStringLiteral("打开"), Q(folder.string()), QtFilter(filter));
    if (file.isEmpty())
        return std::nullopt;
    return std::filesystem::path(file.toStdString());
}

std::optional<std::filesystem::path> TProjectDialogs::ChooseFileToSave(const std::filesystem::path& folder,
                                                                      const std::string& filter,
                                                                      const std::string& proposedName) {
    const QString file = QFileDialog::getSaveFileName(parent_, QStringLiteral("保存"), Q((folder / proposedName).string()),
                                                      QtFilter(filter), nullptr, QFileDialog::DontConfirmOverwrite);
    if (file.isEmpty())
        return std::nullopt;
    return std::filesystem::path(file.toStdString());
}

std::optional<std::string> TProjectDialogs::AskPassword() {
    TfrmInput input(parent_);
    if (input.exec() != QDialog::Accepted)
        return std::nullopt;
    return input.Text().toStdString();
}

bool TProjectDialogs::EditAttributes(TPrjAttri& attri, bool newMode) {
    TfrmPrjAttr dialog(attri, newMode, parent_);
    return dialog.exec() == QDialog::Accepted;
}

void TProjectDialogs::ShowVersionMismatch(const TVersionInfo& program, const TVersionInfo& file, bool compatible) {
    Tfrm_UpdateProgram(program, file, compatible, parent_).exec();
}

std::optional<std::filesystem::path> TProjectDialogs::NewBidProject(TPrjAttri& attri) {
    const TFolders& f = Folders();
    TFrm_NewProject window(f.ProjectsFolder(), f.programFolder, attri, static_cast<IProjectUi&>(*this), [this]() -> std::optional<std::filesystem::path> {
        const QString file = QFileDialog::getOpenFileName(
            parent_, QStringLiteral("打开"), {}, QtFilter("招标文件(*.招标文件;*.补充文件)|*.招标文件;*.补充文件"));
        if (file.isEmpty())
            return std::nullopt;
        return std::filesystem::path(file.toStdString());
    }, parent_);
    if (window.exec() != QDialog::Accepted)
        return std::nullopt;
    return window.ProjectFile();
}

} // namespace kv
