// 登陆, 获取企业资质 and 获取项目经理及资质 against the tests' own SOAP
// server, and the basic-information panel that fills three rows from them.

#include "editing/uKVGrid.h"
#include "editing/ui/ut_Child.h"
#include "fake_enterprise_service.h"
#include "services/ui/u_EnterpriseLookups.h"
#include "services/ui/u_Login.h"
#include "services/ui/u_SelectEAptitude.h"
#include "services/ui/u_SelectManager.h"
#include "core/u_Global.h"
#include "core/u_IniFile.h"
#include "core/u_Prompt.h"
#include "shell/ui/u_ProjectDialogs.h"
#include "test_util.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>

using namespace kv;
using kv::test::TFakeEnterpriseService;

namespace {

const std::string kManagers =
    "<M><IDNo>360102198001010011</IDNo><ProManagerName>张三</ProManagerName><ManagerAptitudes>"
    "<A><AptitudeName>一级建造师（水利水电工程）</AptitudeName></"
    "A><A><AptitudeName>安全生产考核B证</AptitudeName></A>"
    "</ManagerAptitudes></M>"
    "<M><IDNo>360102198202020022</IDNo><ProManagerName>李四</ProManagerName><ManagerAptitudes>"
    "<A><AptitudeName>二级建造师（水利水电工程）</AptitudeName></A></ManagerAptitudes></M>";

const std::string kAptitudes = "<E><AptitudeName>水利水电工程施工总承包一级</AptitudeName></E>"
                               "<E><Code>X</Code></E>"
                               "<E><AptitudeName>河湖整治工程专业承包二级</AptitudeName></E>";

std::string Platform(bool busy) {
    return std::string("<Root><Manager><Units><Unit><Projects/></Unit><Unit><Projects>") +
           (busy ? "<Project>某灌区续建配套工程</Project>" : "") +
           "</Projects></Unit></Units></Manager></Root>";
}

std::vector<std::string> Texts(const TScriptedPrompt& p) {
    std::vector<std::string> t;
    for (const auto& s : p.Shown())
        t.push_back(s.text);
    return t;
}

int CallsOf(const TFakeEnterpriseService& svc, const std::string& op) {
    int n = 0;
    for (const auto& c : svc.Calls())
        n += c.operation == op;
    return n;
}

// Windows filled from the test server are kept as pictures when asked.
void Shot(QWidget& w, const char* name) {
    if (const char* dir = std::getenv("KVBD_SHOT_DIR")) {
        w.show();
        QApplication::processEvents();
        w.grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
    }
}

void Check(QTableWidget* list, int row, int column) {
    list->item(row, column)->setCheckState(Qt::Checked);
}

} // namespace

TEST(LoginWindow, EmptyFieldsAreRefusedBeforeAnythingIsSent) {
    TFakeEnterpriseService svc;
    TScriptedPrompt prompt;
    TfrmLogin w(svc.Settings(), prompt);
    w.UserEdit()->setText("   ");
    w.PasswordEdit()->setText("x");
    w.Confirm();
    w.UserEdit()->setText("企业甲");
    w.PasswordEdit()->setText("  ");
    w.Confirm();
    EXPECT_EQ(Texts(prompt), (std::vector<std::string>{"用户名不能为空！", "密码不能为空！"}));
    EXPECT_TRUE(svc.Requests().empty());
    EXPECT_NE(w.result(), QDialog::Accepted);
}

TEST(LoginWindow, StatusOneClosesWithTheTrimmedNameAnythingElseShowsTheMessage) {
    TFakeEnterpriseService svc;
    TScriptedPrompt prompt;
    TfrmLogin w(svc.Settings(), prompt);
    w.UserEdit()->setText("  企业甲 ");
    w.PasswordEdit()->setText("secret");
    svc.Reply("Login", TFakeEnterpriseService::LibReply("0", "密码错误，请重新输入"));
    w.Confirm();
    EXPECT_EQ(Texts(prompt), std::vector<std::string>{"密码错误，请重新输入"});
    EXPECT_NE(w.result(), QDialog::Accepted);
    svc.Reply("Login", TFakeEnterpriseService::LibReply("1", "登录成功"));
    Shot(w, "login");
    w.Confirm();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(w.UserName(), "企业甲");
    EXPECT_EQ(prompt.Shown().size(), 1u);
    EXPECT_TRUE(svc.Faults().empty());
}

TEST(LoginWindow, AServerThatDoesNotAnswerGivesTheLoginFailure) {
    TFakeEnterpriseService svc;
    svc.Silence();
    TScriptedPrompt prompt;
    TfrmLogin w(svc.Settings(300), prompt);
    w.UserEdit()->setText("企业甲");
    w.PasswordEdit()->setText("secret");
    w.Confirm();
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].text.substr(0, prompt.Shown()[0].text.find('\n')),
              "登陆企业库失败！");
    EXPECT_EQ(prompt.Shown()[0].caption, "提示");
    EXPECT_NE(w.result(), QDialog::Accepted);
    EXPECT_TRUE(w.UserName().empty());
    EXPECT_TRUE(w.isEnabled()); // usable again for another attempt
}

TEST(AptitudeWindow, ListsAnyStatusButZeroAndReturnsTheOneCheckedRow) {
    TFakeEnterpriseService svc;
    svc.Reply("GetEnterAptitudeList", TFakeEnterpriseService::LibReply("2", "", kAptitudes));
    TScriptedPrompt prompt;
    Tfrm_EAptitude w(svc.Settings(), "企业甲", prompt);
    w.LoadList();
    QTableWidget* list = w.List();
    ASSERT_EQ(list->rowCount(), 3);
    EXPECT_EQ(list->item(2, 0)->text(), "3");
    EXPECT_EQ(list->item(0, 1)->text(), "水利水电工程施工总承包一级");
    EXPECT_EQ(list->item(1, 1)->text(), ""); // no AptitudeName
    EXPECT_EQ(svc.Calls().at(0).params.at("username"), "企业甲");

    w.Confirm();
    Check(list, 0, 2);
    Check(list, 2, 2);
    w.Confirm();
    EXPECT_EQ(Texts(prompt),
              (std::vector<std::string>{"未选中任何企业资质！", "只允许选中一个企业资质！"}));
    EXPECT_NE(w.result(), QDialog::Accepted);
    list->item(0, 2)->setCheckState(Qt::Unchecked);
    Shot(w, "aptitudes");
    w.Confirm();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(w.Aptitude(), "河湖整治工程专业承包二级");

    // The row without a name gives an empty qualification.
    Tfrm_EAptitude blank(svc.Settings(), "企业甲", prompt);
    blank.LoadList();
    Check(blank.List(), 1, 2);
    blank.Confirm();
    EXPECT_EQ(blank.result(), QDialog::Accepted);
    EXPECT_EQ(blank.Aptitude(), "");
}

TEST(AptitudeWindow, StatusZeroShowsTheMessageAndListsNothing) {
    TFakeEnterpriseService svc;
    svc.Reply("GetEnterAptitudeList",
              TFakeEnterpriseService::LibReply("0", "该用户无企业资质信息", kAptitudes));
    TScriptedPrompt prompt;
    Tfrm_EAptitude w(svc.Settings(), "企业甲", prompt);
    w.LoadList();
    EXPECT_EQ(w.List()->rowCount(), 0);
    EXPECT_EQ(Texts(prompt), std::vector<std::string>{"该用户无企业资质信息"});
}

TEST(ManagerWindow, ListsManagersWithABlankFirstQualificationChoice) {
    TFakeEnterpriseService svc;
    svc.Reply("GetProjectManagerListByUsername",
              TFakeEnterpriseService::LibReply("1", "", kManagers));
    TScriptedPrompt prompt;
    Tfrm_SelectManager w(svc.Settings(), "企业甲", false, prompt);
    w.LoadList();
    QTableWidget* list = w.List();
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->item(1, 1)->text(), "李四");
    EXPECT_EQ(list->item(1, 2)->text(), "360102198202020022");
    QComboBox* choice = w.AptitudeChoice(0);
    ASSERT_EQ(choice->count(), 3);
    EXPECT_EQ(choice->itemText(0), "");
    EXPECT_EQ(choice->itemText(1), "一级建造师（水利水电工程）");
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(svc.Calls().at(0).params.at("position"), "0");
}

TEST(ManagerWindow, ConfirmRefusesWhatIsNotOneManagerWithAQualification) {
    TFakeEnterpriseService svc;
    svc.Reply("GetProjectManagerListByUsername",
              TFakeEnterpriseService::LibReply("1", "", kManagers));
    TScriptedPrompt prompt;
    Tfrm_SelectManager w(svc.Settings(), "企业甲", true, prompt);
    w.LoadList();
    w.Confirm();
    Check(w.List(), 0, 4);
    Check(w.List(), 1, 4);
    w.Confirm();
    w.List()->item(1, 4)->setCheckState(Qt::Unchecked);
    w.Confirm(); // the blank first entry is still chosen
    EXPECT_EQ(Texts(prompt),
              (std::vector<std::string>{"未选中任何项目经理！", "只允许选中一个项目经理！",
                                        "未选择已选项目经理的资质！"}));
    EXPECT_EQ(CallsOf(svc, "getPersonSignInfo"), 0);
    EXPECT_NE(w.result(), QDialog::Accepted);
}

TEST(ManagerWindow, ThePlatformRefusesABusyManagerOnlyWhenZJCXIsSet) {
    const struct {
        bool zjcx, busy, accepted;
        int platformCalls;
    } cases[] = {{false, true, true, 0}, {true, false, true, 1}, {true, true, false, 1}};
    for (const auto& c : cases) {
        TFakeEnterpriseService svc;
        svc.Reply("GetProjectManagerListByUsername",
                  TFakeEnterpriseService::LibReply("1", "", kManagers));
        svc.Reply("getPersonSignInfo", Platform(c.busy));
        TScriptedPrompt prompt;
        Tfrm_SelectManager w(svc.Settings(), "企业甲", c.zjcx, prompt);
        w.LoadList();
        Check(w.List(), 0, 4);
        w.AptitudeChoice(0)->setCurrentIndex(2);
        if (c.zjcx && !c.busy)
            Shot(w, "managers");
        w.Confirm();
        EXPECT_EQ(w.result() == QDialog::Accepted, c.accepted) << c.zjcx << c.busy;
        EXPECT_EQ(CallsOf(svc, "getPersonSignInfo"), c.platformCalls);
        EXPECT_TRUE(svc.Faults().empty());
        if (c.accepted) {
            EXPECT_EQ(w.ManagerName(), "张三");
            EXPECT_EQ(w.Aptitude(), "安全生产考核B证");
            EXPECT_TRUE(prompt.Shown().empty());
        } else {
            EXPECT_EQ(Texts(prompt),
                      std::vector<std::string>{"该项目经理已经有在建工程，不能选择！请重新选取！"});
        }
        if (c.platformCalls) {
            EXPECT_EQ(svc.Calls().back().params.at("in1"), "360102198001010011");
        }
    }
}

TEST(ManagerWindow, AnUnansweredListIsAConnectionTimeoutAndAnUnansweredCheckAcceptsNobody) {
    TFakeEnterpriseService svc;
    svc.Silence();
    TScriptedPrompt prompt;
    Tfrm_SelectManager w(svc.Settings(300), "企业甲", true, prompt);
    // While the call waits, the progress window shows at half and the list's
    // window takes no input.
    bool sawProgress = false;
    QTimer::singleShot(100, [&] {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* bar = qobject_cast<TProcessBar*>(t); bar && bar->isVisible()) {
                sawProgress = bar->isEnabled() && bar->Complete() == 50 && !w.isEnabled();
                Shot(*bar, "manager-progress");
            }
    });
    w.LoadList();
    EXPECT_TRUE(sawProgress);
    EXPECT_EQ(w.List()->rowCount(), 0);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].text.substr(0, prompt.Shown()[0].text.find('\n')), "连接超时！");
    EXPECT_TRUE(w.isEnabled());

    // The list comes, the platform keeps silent: nobody is accepted unchecked.
    TFakeEnterpriseService list;
    list.Reply("GetProjectManagerListByUsername",
               TFakeEnterpriseService::LibReply("1", "", kManagers));
    list.Silence("getPersonSignInfo");
    TScriptedPrompt said;
    Tfrm_SelectManager m(list.Settings(300), "企业甲", true, said);
    m.LoadList();
    Check(m.List(), 0, 4);
    m.AptitudeChoice(0)->setCurrentIndex(1);
    m.Confirm();
    EXPECT_NE(m.result(), QDialog::Accepted);
    ASSERT_EQ(said.Shown().size(), 1u);
    EXPECT_NE(said.Shown()[0].text.find("在建工程"), std::string::npos);
    EXPECT_TRUE(m.ManagerName().empty());
}

namespace {

// A program folder whose Setting.ini names the test server.
struct TProgramFolder {
    std::filesystem::path dir;
    explicit TProgramFolder(const TServiceSettings& s) {
        dir = std::filesystem::temp_directory_path() / ("kvbd-soap-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        TIniFile ini;
        ini.WriteString("WebService", "Address1", s.Address1);
        ini.WriteString("WebService", "Address2", s.Address2);
        ini.WriteString("WebService", "PlatformAddress", s.PlatformAddress);
        ini.WriteString("WebService", "PlatformNamespace", s.PlatformNamespace);
        ini.WriteInteger("WebService", "ConnectTimeoutMs", s.ConnectTimeoutMs);
        ini.WriteInteger("WebService", "TimeoutMs", s.TimeoutMs);
        ini.Save(dir / "Setting.ini");
    }
    ~TProgramFolder() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// The basic-information rows the panel fills, and one it must leave alone.
std::unique_ptr<TGridModel> BasicInfoGrid() {
    std::vector<TGridColumn> cols(3);
    cols[0].caption = "项目名称";
    cols[1].caption = "内容";
    cols[2].caption = "引用号";
    auto grid = std::make_unique<TGridModel>("DataViewjbxx", cols);
    const char* rows[][2] = {{"投标人名称", "JBXX_TB_TBR"},
                             {"项目经理", "JBXX_TB_XMJL"},
                             {"项目经理资质", "JBXX_TB_XMJLZZ"},
                             {"企业资质", "JBXX_TB_QYZZ"}};
    for (const auto& r : rows) {
        const int i = grid->AppendRow();
        grid->SetCell(i, 0, QString::fromUtf8(r[0]));
        grid->SetCell(i, 1, QStringLiteral("旧"));
        grid->SetCell(i, 2, QString::fromUtf8(r[1]));
    }
    return grid;
}

// Works the next modal window that opens.
template <class W, class F> void WhenOpen(F f) {
    QTimer::singleShot(0, [f] {
        auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
        if (!w) {
            ADD_FAILURE() << "expected window did not open";
            if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                other->reject();
            return;
        }
        f(*w);
    });
}

// Works the next list window that opens once it has loaded its list.
template <class W, class F> void WhenLoaded(F f) {
    WhenOpen<W>([f](W& w) {
        QObject::connect(
            &w, &W::Loaded, &w, [f, &w] { f(w); }, Qt::QueuedConnection);
    });
}

} // namespace

TEST(LookupPanel, LogsInOnceAndFillsTheManagerAndQualificationRows) {
    TFakeEnterpriseService svc;
    svc.Reply("Login", TFakeEnterpriseService::LibReply("1", ""));
    svc.Reply("GetProjectManagerListByUsername",
              TFakeEnterpriseService::LibReply("1", "", kManagers));
    svc.Reply("GetEnterAptitudeList", TFakeEnterpriseService::LibReply("1", "", kAptitudes));
    const TProgramFolder folder(svc.Settings());
    auto grid = BasicInfoGrid();
    TScriptedPrompt prompt;
    QWidget page;
    TEnterpriseLookupPanel panel(folder.dir, false, prompt, *grid, 2, 1, &page);

    WhenOpen<TfrmLogin>([](TfrmLogin& w) {
        w.UserEdit()->setText(" 企业甲 ");
        w.PasswordEdit()->setText("secret");
        w.Confirm();
        WhenLoaded<Tfrm_SelectManager>([](Tfrm_SelectManager& m) {
            m.List()->item(1, 4)->setCheckState(Qt::Checked);
            m.AptitudeChoice(1)->setCurrentIndex(1);
            m.Confirm();
        });
    });
    ASSERT_TRUE(panel.GetProjectManager());
    EXPECT_EQ(panel.UserName(), "企业甲");
    EXPECT_EQ(grid->Cell(1, 1).toString(), "李四");
    EXPECT_EQ(grid->Cell(2, 1).toString(), "二级建造师（水利水电工程）");
    EXPECT_EQ(grid->Cell(3, 1).toString(), "旧");

    // Logged in: straight to the qualification window.
    WhenLoaded<Tfrm_EAptitude>([](Tfrm_EAptitude& a) {
        a.List()->item(0, 2)->setCheckState(Qt::Checked);
        a.Confirm();
    });
    ASSERT_TRUE(panel.GetEnterpriseAptitude());
    EXPECT_EQ(grid->Cell(3, 1).toString(), "水利水电工程施工总承包一级");
    EXPECT_EQ(grid->Cell(0, 1).toString(), "旧");
    EXPECT_EQ(CallsOf(svc, "Login"), 1);
    EXPECT_EQ(svc.Calls().back().params.at("username"), "企业甲");
    EXPECT_TRUE(prompt.Shown().empty());
}

TEST(LookupPanel, NothingIsFilledWhenTheListTimesOut) {
    TFakeEnterpriseService svc;
    svc.Reply("Login", TFakeEnterpriseService::LibReply("1", ""));
    TServiceSettings settings = svc.Settings(300);
    const TProgramFolder folder(settings);
    auto grid = BasicInfoGrid();
    TScriptedPrompt prompt;
    TEnterpriseLookupPanel panel(folder.dir, false, prompt, *grid, 2, 1);
    WhenOpen<TfrmLogin>([&svc](TfrmLogin& w) {
        w.UserEdit()->setText("企业甲");
        w.PasswordEdit()->setText("secret");
        w.Confirm();
        svc.Silence(); // the list then gets no answer
        WhenLoaded<Tfrm_SelectManager>([](Tfrm_SelectManager& m) {
            m.reject(); // only 取消 leads out of an empty list
        });
    });
    EXPECT_FALSE(panel.GetProjectManager());
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].text.substr(0, prompt.Shown()[0].text.find('\n')), "连接超时！");
    for (int row = 0; row < grid->RowCount(); ++row)
        EXPECT_EQ(grid->Cell(row, 1).toString(), "旧");
}

TEST(LookupPanel, AChoiceWithoutItsRowIsNotDroppedSilently) {
    TFakeEnterpriseService svc;
    svc.Reply("Login", TFakeEnterpriseService::LibReply("1", ""));
    svc.Reply("GetEnterAptitudeList", TFakeEnterpriseService::LibReply("1", "", kAptitudes));
    const TProgramFolder folder(svc.Settings());
    auto grid = BasicInfoGrid();
    grid->RemoveRow(3); // JBXX_TB_QYZZ
    TScriptedPrompt prompt;
    TEnterpriseLookupPanel panel(folder.dir, false, prompt, *grid, 2, 1);
    WhenOpen<TfrmLogin>([](TfrmLogin& w) {
        w.UserEdit()->setText("企业甲");
        w.PasswordEdit()->setText("secret");
        w.Confirm();
        WhenLoaded<Tfrm_EAptitude>([](Tfrm_EAptitude& a) {
            a.List()->item(0, 2)->setCheckState(Qt::Checked);
            a.Confirm();
        });
    });
    EXPECT_FALSE(panel.GetEnterpriseAptitude());
    EXPECT_EQ(
        Texts(prompt),
        std::vector<std::string>{
            "基本信息中没有引用号为 JBXX_TB_QYZZ 的行，无法填入“水利水电工程施工总承包一级”！"});
}

TEST(LookupPanel, ShownByNeedGetByWebAndUsableOnTheBidSideOnly) {
    auto grid = BasicInfoGrid();
    TScriptedPrompt prompt;
    for (const bool need : {false, true})
        for (const bool tender : {false, true}) {
            QWidget page;
            TSetSettings set;
            set.NeedGetByWeb = need;
            TEnterpriseLookupPanel* panel =
                AttachEnterpriseLookups(page, *grid, 2, 1, "/nonexistent", set, tender, prompt);
            page.show();
            EXPECT_EQ(panel->isVisible(), need);
            EXPECT_EQ(panel->isEnabled(), !tender);
        }
}

TEST(LookupPanel, TheBidProjectWindowFillsItsBasicInformationFromTheLibrary) {
    TFakeEnterpriseService svc;
    svc.Reply("Login", TFakeEnterpriseService::LibReply("1", ""));
    svc.Reply("GetProjectManagerListByUsername",
              TFakeEnterpriseService::LibReply("1", "", kManagers));
    kv::test::TTempDir dir;
    const std::filesystem::path resources = KVBD_TEST_RESOURCES_DIR;
    const std::filesystem::path program = dir / "program";
    std::filesystem::create_directories(program);
    for (const char* f : {"GridColumns.ini", "费率设置.ini"})
        std::filesystem::copy_file(resources / "program" / f, program / f);
    std::filesystem::copy(resources / "program/模板数据", program / "模板数据");
    const TProgramFolder settingsFolder(svc.Settings());
    std::filesystem::copy_file(settingsFolder.dir / "Setting.ini", program / "Setting.ini");
    TScriptedChildPrompt prompt;
    TPrjAttri attri;
    attri.projectName = "某水库";
    auto w = TfrmChild::OpenProjectWindow(
        std::make_unique<TProjectWorkspace>(TWorkPaths{dir / "work", dir.path(), program}, attri, false, true), false,
        TProgramSettings{}, prompt);
    ASSERT_TRUE(w);
    auto* panel = w->findChild<TEnterpriseLookupPanel*>();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isEnabled());
    EXPECT_FALSE(panel->isHidden());
    WhenOpen<TfrmLogin>([](TfrmLogin& l) {
        l.UserEdit()->setText("企业甲");
        l.PasswordEdit()->setText("secret");
        l.Confirm();
        WhenLoaded<Tfrm_SelectManager>([](Tfrm_SelectManager& m) {
            m.List()->item(0, 4)->setCheckState(Qt::Checked);
            m.AptitudeChoice(0)->setCurrentIndex(1);
            m.Confirm();
        });
    });
    ASSERT_TRUE(panel->GetProjectManager());
    // The grid and the project's table behind it both hold the choice.
    std::map<std::string, std::string> byRef;
    const auto& jbxx = w->Workspace().ProjectData().JBXX;
    for (int i = 0; i < jbxx.Count(); ++i)
        byRef[jbxx.Items(i)->R().Variable.Get()] = jbxx.Items(i)->R().Content.Get();
    EXPECT_EQ(byRef["JBXX_TB_XMJL"], "张三");
    EXPECT_EQ(byRef["JBXX_TB_XMJLZZ"], "一级建造师（水利水电工程）");
    if (const char* shots = std::getenv("KVBD_SHOT_DIR")) {
        w->resize(1200, 500);
        w->show();
        QApplication::processEvents();
        w->grab().save(QString::fromUtf8(shots) + "/child_basic_info.png");
    }
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
