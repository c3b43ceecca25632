#pragma once
// 获取企业资质: the enterprise's qualifications from the enterprise library;
// one is chosen.

#include "services/u_EnterpriseServices.h"

#include <QDialog>
#include <string>

class QTableWidget;

namespace kv {

class IUserPrompt;

class Tfrm_EAptitude : public QDialog {
    Q_OBJECT
public:
    // Reads [WebService] Address2 (and the connection settings) now.
    Tfrm_EAptitude(TServiceSettings settings, std::string user, IUserPrompt& prompt,
                   QWidget* parent = nullptr);

    // Fills the list from GetEnterAptitudeList (done once the window shows).
    void LoadList();
    // 确定: exactly one checked row is the choice.
    void Confirm();
    const std::string& Aptitude() const { return aptitude_; }
    QTableWidget* List() const { return list_; }

    void reject() override;

signals:
    // The list was asked for (filled or not).
    void Loaded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillList();

    TServiceSettings settings_;
    std::string user_;
    IUserPrompt& prompt_;
    QTableWidget* list_;
    std::string aptitude_;
    bool loaded_ = false;
    bool busy_ = false;
};

} // namespace kv
