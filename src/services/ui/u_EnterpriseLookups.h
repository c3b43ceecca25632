#pragma once
// The project window's way into the enterprise library: the login, the two
// look-ups, and the panel of the basic-information page whose buttons
// 获取项目经理 and 获取企业资质 fill the rows JBXX_TB_XMJL, JBXX_TB_XMJLZZ and
// JBXX_TB_QYZZ. The panel keeps the user name for as long as the window is
// open.

#include "services/u_EnterpriseServices.h"

#include <QWidget>
#include <filesystem>
#include <string>

class QLabel;

namespace kv {

class IUserPrompt;
class TGridModel;
struct TSetSettings;

// TfrmLogin: true and the trimmed user name when the user signed in.
bool LoginEnterpriseLib(const TServiceSettings& settings, IUserPrompt& prompt, QWidget* parent,
                        std::string& user);
// Tfrm_EAptitude: true and the chosen qualification on 确定.
bool SelectEnterpriseAptitude(const TServiceSettings& settings, const std::string& user,
                              IUserPrompt& prompt, QWidget* parent, std::string& aptitude);
// Tfrm_SelectManager: true with the manager's name and qualification on 确定.
bool SelectProjectManager(const TServiceSettings& settings, const std::string& user,
                          bool checkPlatform, IUserPrompt& prompt, QWidget* parent,
                          std::string& name, std::string& aptitude);

// Writes `value` into the content column of the grid row whose reference
// column holds `ref`; false when no row has it.
bool SetBasicInfoContent(TGridModel& grid, int refColumn, int contentColumn, const std::string& ref,
                         const std::string& value);

class TEnterpriseLookupPanel : public QWidget {
    Q_OBJECT
public:
    TEnterpriseLookupPanel(std::filesystem::path programFolder, bool checkPlatform,
                           IUserPrompt& prompt, TGridModel& grid, int refColumn, int contentColumn,
                           QWidget* parent = nullptr);

    // 获取项目经理 and 获取企业资质: log in unless logged in, choose, fill;
    // true when every row was filled.
    bool GetProjectManager();
    bool GetEnterpriseAptitude();
    const std::string& UserName() const { return user_; }

private:
    bool EnsureLogin(const TServiceSettings& settings);
    // Writes the row's content; says so when the page has no such row.
    bool Fill(const std::string& ref, const std::string& value);

    std::filesystem::path programFolder_;
    bool checkPlatform_;
    IUserPrompt& prompt_;
    TGridModel& grid_;
    int refColumn_, contentColumn_;
    std::string user_;
    QLabel* userLabel_;
};

// Puts the panel on the basic-information page, above its grid:
// shown when Setting.ini NeedGetByWeb is set, its buttons enabled on the
// bid side only.
TEnterpriseLookupPanel* AttachEnterpriseLookups(QWidget& page, TGridModel& grid, int refColumn,
                                                int contentColumn,
                                                const std::filesystem::path& programFolder,
                                                const TSetSettings& set, bool tenderSide,
                                                IUserPrompt& prompt);

} // namespace kv
