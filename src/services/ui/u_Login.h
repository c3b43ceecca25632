#pragma once
// 登陆: signs the user in to the enterprise library.

#include "services/u_EnterpriseServices.h"

#include <QDialog>
#include <string>

class QLineEdit;
class QPushButton;

namespace kv {

class IUserPrompt;

class TfrmLogin : public QDialog {
    Q_OBJECT
public:
    // Reads [WebService] Address1 (and the connection settings) now.
    TfrmLogin(TServiceSettings settings, IUserPrompt& prompt, QWidget* parent = nullptr);

    // 确定: checks the fields, signs in; closes with OK when the library
    // accepted the user. The window stays open otherwise.
    void Confirm();
    // The trimmed user name after a successful login.
    const std::string& UserName() const { return user_; }

    QLineEdit* UserEdit() const { return userEdit_; }
    QLineEdit* PasswordEdit() const { return passwordEdit_; }

    void reject() override;

private:
    TServiceSettings settings_;
    IUserPrompt& prompt_;
    QLineEdit* userEdit_;
    QLineEdit* passwordEdit_;
    std::string user_;
    bool busy_ = false;
};

} // namespace kv
