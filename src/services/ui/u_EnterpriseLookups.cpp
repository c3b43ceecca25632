#include "services/ui/u_EnterpriseLookups.h"

#include "editing/uKVGrid.h"
#include "services/ui/u_Login.h"
#include "services/ui/u_SelectEAptitude.h"
#include "services/ui/u_SelectManager.h"
#include "core/u_Global.h"
#include "core/u_Prompt.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

namespace kv {

bool LoginEnterpriseLib(const TServiceSettings& settings, IUserPrompt& prompt, QWidget* parent,
                        std::string& user) {
    TfrmLogin window(settings, prompt, parent);
    if (window.exec() != QDialog::Accepted)
        return false;
    user = window.UserName();
    return true;
}

bool SelectEnterpriseAptitude(const TServiceSettings& settings, const std::string& user,
                              IUserPrompt& prompt, QWidget* parent, std::string& aptitude) {
    Tfrm_EAptitude window(settings, user, prompt, parent);
    if (window.exec() != QDialog::Accepted)
        return false;
    aptitude = window.Aptitude();
    return true;
}

bool SelectProjectManager(const TServiceSettings& settings, const std::string& user,
                          bool checkPlatform, IUserPrompt& prompt, QWidget* parent,
                          std::string& name, std::string& aptitude) {
    Tfrm_SelectManager window(settings, user, checkPlatform, prompt, parent);
    if (window.exec() != QDialog::Accepted)
        return false;
    name = window.ManagerName();
    aptitude = window.Aptitude();
    return true;
}

bool SetBasicInfoContent(TGridModel& grid, int refColumn, int contentColumn, const std::string& ref,
                         const std::string& value) {
    if (refColumn < 0 || refColumn >= grid.ColumnCount() || contentColumn < 0 ||
        contentColumn >= grid.ColumnCount())
        return false;
    const QString key = QString::fromStdString(ref);
    for (int row = 0; row < grid.RowCount(); ++row)
        if (grid.Cell(row, refColumn).toString() == key) {
            grid.SetCell(row, contentColumn, QString::fromStdString(value));
            return true;
        }
    return false;
}

TEnterpriseLookupPanel::TEnterpriseLookupPanel(std::filesystem::path programFolder,
                                               bool checkPlatform, IUserPrompt& prompt,
                                               TGridModel& grid, int refColumn, int contentColumn,
                                               QWidget* parent)
    : QWidget(parent), programFolder_(std::move(programFolder)), checkPlatform_(checkPlatform),
      prompt_(prompt), grid_(grid), refColumn_(refColumn), contentColumn_(contentColumn) {
    setObjectName(QStringLiteral("pnlWebService"));
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    userLabel_ = new QLabel;
    userLabel_->setObjectName(QStringLiteral("lblEnterpriseUser"));
    userLabel_->hide();
    auto* manager = new QPushButton(QStringLiteral("获取项目经理"));
    manager->setObjectName(QStringLiteral("btnGetManager"));
    auto* aptitude = new QPushButton(QStringLiteral("获取企业资质"));
    aptitude->setObjectName(QStringLiteral("btnGetAptitude"));
    l->addWidget(manager);
    l->addWidget(aptitude);
    l->addSpacing(12);
    l->addWidget(userLabel_);
    l->addStretch();
    connect(manager, &QPushButton::clicked, this, &TEnterpriseLookupPanel::GetProjectManager);
    connect(aptitude, &QPushButton::clicked, this, &TEnterpriseLookupPanel::GetEnterpriseAptitude);
}

bool TEnterpriseLookupPanel::EnsureLogin(const TServiceSettings& settings) {
    if (!user_.empty())
        return true;
    std::string user;
    if (!LoginEnterpriseLib(settings, prompt_, window(), user))
        return false;
    user_ = user;
    userLabel_->setText(QStringLiteral("企业库用户：%1").arg(QString::fromStdString(user_)));
    userLabel_->show();
    return true;
}

bool TEnterpriseLookupPanel::Fill(const std::string& ref, const std::string& value) {
    if (SetBasicInfoContent(grid_, refColumn_, contentColumn_, ref, value))
        return true;
    // The choice must not vanish without a word.
    prompt_.Info("基本信息中没有引用号为 " + ref + " 的行，无法填入“" + value + "”！", "提示");
    return false;
}

bool TEnterpriseLookupPanel::GetProjectManager() {
    // The windows read Setting.ini when they open.
    const TServiceSettings settings = TServiceSettings::Load(programFolder_);
    std::string name, aptitude;
    if (!EnsureLogin(settings) ||
        !SelectProjectManager(settings, user_, checkPlatform_, prompt_, window(), name, aptitude))
        return false;
    const bool filled = Fill("JBXX_TB_XMJL", name);
    return Fill("JBXX_TB_XMJLZZ", aptitude) && filled;
}

bool TEnterpriseLookupPanel::GetEnterpriseAptitude() {
    const TServiceSettings settings = TServiceSettings::Load(programFolder_);
    std::string aptitude;
    if (!EnsureLogin(settings) ||
        !SelectEnterpriseAptitude(settings, user_, prompt_, window(), aptitude))
        return false;
    return Fill("JBXX_TB_QYZZ", aptitude);
}

TEnterpriseLookupPanel* AttachEnterpriseLookups(QWidget& page, TGridModel& grid, int refColumn,
                                                int contentColumn,
                                                const std::filesystem::path& programFolder,
                                                const TSetSettings& set, bool tenderSide,
                                                IUserPrompt& prompt) {
    auto* panel = new TEnterpriseLookupPanel(programFolder, set.ZJCX, prompt, grid, refColumn,
                                             contentColumn, &page);
    panel->setVisible(set.NeedGetByWeb);
    panel->setEnabled(!tenderSide);
    // A row of its own above the grid: the row buttons' bar is shown or
    // hidden by the page settings, the panel by NeedGetByWeb alone.
    if (auto* pageLayout = qobject_cast<QBoxLayout*>(page.layout()))
        pageLayout->insertWidget(std::max(0, pageLayout->count() - 1), panel);
    return panel;
}

} // namespace kv
