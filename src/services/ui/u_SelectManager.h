#pragma once
// 获取项目经理及资质: the enterprise's project managers with their
// qualifications; one is chosen with one of his qualifications, and the
// provincial platform may refuse a manager who already runs a project.

#include "services/u_EnterpriseLib.h"

#include <QDialog>
#include <string>

class QComboBox;
class QTableWidget;

namespace kv {

class IUserPrompt;

class Tfrm_SelectManager : public QDialog {
    Q_OBJECT
public:
    // Reads [WebService] Address2 (and the connection settings) now;
    // `checkPlatform` is Setting.ini [Set] ZJCX.
    Tfrm_SelectManager(TServiceSettings settings, std::string user, bool checkPlatform,
                       IUserPrompt& prompt, QWidget* parent = nullptr);

    // Fills the list from GetProjectManagerListByUsername (done once the window shows).
    void LoadList();
    // 确定: one checked manager with a qualification, not busy on the platform.
    void Confirm();
    const std::string& ManagerName() const { return name_; }
    const std::string& Aptitude() const { return aptitude_; }

    QTableWidget* List() const { return list_; }
    // The 资质名称 choice of a row.
    QComboBox* AptitudeChoice(int row) const;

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
    bool checkPlatform_;
    IUserPrompt& prompt_;
    QTableWidget* list_;
    TManagerList managers_; // the rows' records, alive while the window is open
    std::string name_, aptitude_;
    bool loaded_ = false;
    bool busy_ = false;
};

} // namespace kv
