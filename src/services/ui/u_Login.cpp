#include "services/ui/u_Login.h"

#include "services/u_EnterpriseLib.h"
#include "services/ui/u_ServiceCall.h"
#include "services/ui/u_ServiceWidgets.h"
#include "core/u_Codec.h"
#include "core/u_Prompt.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

TfrmLogin::TfrmLogin(TServiceSettings settings, IUserPrompt& prompt, QWidget* parent)
    : QDialog(parent), settings_(std::move(settings)), prompt_(prompt) {
    setWindowTitle(QStringLiteral("登陆"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    userEdit_ = new QLineEdit;
    userEdit_->setObjectName(QStringLiteral("edtUser"));
    passwordEdit_ = new QLineEdit;
    passwordEdit_->setObjectName(QStringLiteral("edtPassword"));
    passwordEdit_->setEchoMode(QLineEdit::Password);
    passwordEdit_->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"
    grid->addWidget(new QLabel(QStringLiteral("*用户名：")), 0, 0);
    grid->addWidget(userEdit_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("*密码：")), 1, 0);
    grid->addWidget(passwordEdit_, 1, 1);
    grid->setColumnMinimumWidth(1, 220);
    layout->addLayout(grid);
    QDialogButtonBox* buttons = ServiceButtons(this, &TfrmLogin::Confirm);
    buttons->findChild<QPushButton*>(QStringLiteral("btnOk"))->setDefault(true);
    layout->addWidget(buttons);
    setFixedSize(sizeHint());
}

void TfrmLogin::Confirm() {
    const std::string user(TrimBlanks(userEdit_->text().toStdString()));
    if (user.empty()) {
        prompt_.Info("用户名不能为空！", "提示");
        return;
    }
    if (TrimBlanks(passwordEdit_->text().toStdString()).empty()) {
        prompt_.Info("密码不能为空！", "提示");
        return;
    }
    // The password goes from the edit to the request and nowhere else.
    const std::string password = passwordEdit_->text().toStdString();
    TLoginResult result;
    try {
        TBusyScope busy(busy_);
        result = RunServiceCall(this, [&] { return EnterpriseLogin(settings_, user, password); });
    } catch (const EServiceError& e) {
        prompt_.Info(std::string(e.what()) + "\n" + e.Detail(), "提示");
        return;
    }
    if (!result.accepted) {
        prompt_.Info(result.message, "提示");
        return;
    }
    user_ = result.user;
    accept();
}

void TfrmLogin::reject() {
    if (!busy_)
        QDialog::reject();
}

} // namespace kv
