#include "services/ui/u_SelectManager.h"

#include "services/ui/u_ServiceCall.h"
#include "services/ui/u_ServiceWidgets.h"
#include "core/u_Codec.h"
#include "core/u_Prompt.h"
#include "shell/ui/u_ProjectDialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>

namespace kv {
namespace {
enum { kNo, kName, kIdNo, kAptitude, kChecked };
}

Tfrm_SelectManager::Tfrm_SelectManager(TServiceSettings settings, std::string user,
                                       bool checkPlatform, IUserPrompt& prompt, QWidget* parent)
    : QDialog(parent), settings_(std::move(settings)), user_(std::move(user)),
      checkPlatform_(checkPlatform), prompt_(prompt) {
    setWindowTitle(QStringLiteral("获取项目经理及资质"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        ServiceHintPanel(QStringLiteral("    "
                                        "从下列项目经理列表中选取一个并且选择其相应的资质,"
                                        "点击确定按钮可判断该项目经理是否已有在建工程;"
                                        "如有则不允许选择,否则可成功选取.")));
    list_ = ServiceList({QStringLiteral("序号"), QStringLiteral("名称"), QStringLiteral("身份证号"),
                         QStringLiteral("资质名称"), QStringLiteral("是否选择")});
    list_->setColumnWidth(kNo, 50);
    list_->setColumnWidth(kName, 100);
    list_->setColumnWidth(kIdNo, 170);
    list_->horizontalHeader()->setSectionResizeMode(kAptitude, QHeaderView::Stretch);
    list_->setColumnWidth(kChecked, 64);
    list_->verticalHeader()->setDefaultSectionSize(28);
    layout->addWidget(list_);
    layout->addWidget(ServiceButtons(this, &Tfrm_SelectManager::Confirm));
    resize(700, 420);
}

void Tfrm_SelectManager::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!loaded_) {
        loaded_ = true;
        QTimer::singleShot(0, this, &Tfrm_SelectManager::LoadList);
    }
}

QComboBox* Tfrm_SelectManager::AptitudeChoice(int row) const {
    return qobject_cast<QComboBox*>(list_->cellWidget(row, kAptitude));
}

void Tfrm_SelectManager::LoadList() {
    loaded_ = true;
    FillList();
    emit Loaded();
}

void Tfrm_SelectManager::FillList() {
    list_->setRowCount(0);
    managers_ = {};
    TManagerList result;
    std::string failure;
    {
        TBusyScope busy(busy_);
        TProcessBar progress;
        ShowListProgress(progress, this, QStringLiteral("正在获取项目经理信息"));
        try {
            result = RunServiceCall(this, [&] { return FetchProjectManagers(settings_, user_); });
        } catch (const EServiceError& e) {
            failure = std::string(e.what()) + "\n" + e.Detail();
        }
    }
    if (!failure.empty()) {
        prompt_.Info(failure, "提示");
        return;
    }
    if (!result.accepted) {
        prompt_.Info(result.message, "提示");
        return;
    }
    managers_ = std::move(result);
    list_->setRowCount(static_cast<int>(managers_.managers.size()));
    for (int i = 0; i < list_->rowCount(); ++i) {
        const TManager& m = managers_.managers[static_cast<std::size_t>(i)];
        list_->setItem(i, kNo, ServiceTextItem(QString::number(i + 1)));
        list_->setItem(i, kName, ServiceTextItem(QString::fromStdString(m.name)));
        list_->setItem(i, kIdNo, ServiceTextItem(QString::fromStdString(m.idNo)));
        // A blank first entry, then the manager's qualifications.
        auto* choice = new QComboBox;
        choice->addItem(QString());
        for (const std::string& name : ManagerAptitudeNames(m))
            choice->addItem(QString::fromStdString(name));
        list_->setCellWidget(i, kAptitude, choice);
        list_->setItem(i, kChecked, ServiceCheckItem());
    }
    if (list_->rowCount() > 0)
        list_->setCurrentCell(0, kName);
}

void Tfrm_SelectManager::Confirm() {
    int row = -1, count = 0;
    for (int i = 0; i < list_->rowCount(); ++i)
        if (list_->item(i, kChecked)->checkState() == Qt::Checked) {
            row = i;
            ++count;
        }
    if (count == 0) {
        prompt_.Info("未选中任何项目经理！", "提示");
        return;
    }
    if (count > 1) {
        prompt_.Info("只允许选中一个项目经理！", "提示");
        return;
    }
    // The blank entry is no qualification.
    const std::string aptitude(TrimBlanks(AptitudeChoice(row)->currentText().toStdString()));
    if (aptitude.empty()) {
        prompt_.Info("未选择已选项目经理的资质！", "提示");
        return;
    }
    const TManager& manager = managers_.managers.at(static_cast<std::size_t>(row));
    if (checkPlatform_) {
        TPersonSign sign;
        try {
            TBusyScope busy(busy_);
            const std::string idNo = manager.idNo;
            sign = RunServiceCall(this, [&] { return FetchPersonSign(settings_, idNo); });
        } catch (const ESoapError& e) {
            // Unchecked is not accepted: the platform must have said no project.
            prompt_.Info("无法向省平台核实该项目经理是否已有在建工程！\n" + std::string(e.what()),
                         "提示");
            return;
        }
        if (sign.busy) {
            prompt_.Info("该项目经理已经有在建工程，不能选择！请重新选取！", "提示");
            return;
        }
    }
    name_ = manager.name;
    aptitude_ = aptitude;
    accept();
}

void Tfrm_SelectManager::reject() {
    if (!busy_)
        QDialog::reject();
}

} // namespace kv
