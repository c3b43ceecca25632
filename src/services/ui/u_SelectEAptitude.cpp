#include "services/ui/u_SelectEAptitude.h"

#include "services/u_EnterpriseLib.h"
#include "services/ui/u_ServiceCall.h"
#include "services/ui/u_ServiceWidgets.h"
#include "core/u_Prompt.h"
#include "shell/ui/u_ProjectDialogs.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>

namespace kv {

Tfrm_EAptitude::Tfrm_EAptitude(TServiceSettings settings, std::string user, IUserPrompt& prompt,
                               QWidget* parent)
    : QDialog(parent), settings_(std::move(settings)), user_(std::move(user)), prompt_(prompt) {
    setWindowTitle(QStringLiteral("获取企业资质"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ServiceHintPanel(
        QStringLiteral("    从下列企业资质列表中选取一个企业资质，按确定按钮即可。")));
    list_ = ServiceList(
        {QStringLiteral("序号"), QStringLiteral("资质名称"), QStringLiteral("是否选择")});
    list_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    list_->setColumnWidth(0, 50);
    list_->setColumnWidth(2, 64);
    layout->addWidget(list_);
    layout->addWidget(ServiceButtons(this, &Tfrm_EAptitude::Confirm));
    resize(520, 380);
}

void Tfrm_EAptitude::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!loaded_) {
        loaded_ = true;
        QTimer::singleShot(0, this, &Tfrm_EAptitude::LoadList);
    }
}

void Tfrm_EAptitude::LoadList() {
    loaded_ = true;
    FillList();
    emit Loaded();
}

void Tfrm_EAptitude::FillList() {
    list_->setRowCount(0);
    TAptitudeList result;
    std::string failure;
    {
        TBusyScope busy(busy_);
        TProcessBar progress;
        ShowListProgress(progress, this, QStringLiteral("正在获取企业资质信息"));
        try {
            result =
                RunServiceCall(this, [&] { return FetchEnterpriseAptitudes(settings_, user_); });
        } catch (const ESoapError& e) {
            failure = e.what();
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
    list_->setRowCount(static_cast<int>(result.names.size()));
    for (int i = 0; i < list_->rowCount(); ++i) {
        list_->setItem(i, 0, ServiceTextItem(QString::number(i + 1)));
        list_->setItem(
            i, 1,
            ServiceTextItem(QString::fromStdString(result.names[static_cast<std::size_t>(i)])));
        list_->setItem(i, 2, ServiceCheckItem());
    }
    if (list_->rowCount() > 0)
        list_->setCurrentCell(0, 1);
}

void Tfrm_EAptitude::Confirm() {
    int checked = -1, count = 0;
    for (int i = 0; i < list_->rowCount(); ++i)
        if (list_->item(i, 2)->checkState() == Qt::Checked) {
            checked = i;
            ++count;
        }
    if (count == 0) {
        prompt_.Info("未选中任何企业资质！", "提示");
        return;
    }
    if (count > 1) {
        prompt_.Info("只允许选中一个企业资质！", "提示");
        return;
    }
    aptitude_ = list_->item(checked, 1)->text().toStdString();
    accept();
}

void Tfrm_EAptitude::reject() {
    if (!busy_)
        QDialog::reject();
}

} // namespace kv
