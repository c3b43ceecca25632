// 设置评审 and kvbd-cli evaluate on the sample project priced with both
// sample priced files: which rows take part, marks across sub-projects and
// pages, 确定 and 取消, what stays untouched, and the scratch copies.

#include "cli/kv_cli.h"
#include "editing/ui/ut_Child.h"
#include "evaluation/ui/ut_SetEvaluate.h"
#include "shell/project/u_LifeCycle.h"
#include "shell/project/u_Workspace.h"
#include "core/u_Global.h"
#include "core/u_PublicFun.h"
#include "shell/ui/ut_Main.h"
#include "test_util.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <cstddef>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace kv {
namespace {

struct TCliResult {
    int code;
    std::string out;
};

TCliResult Cli(const fs::path& home, std::vector<std::string> args) {
    args.insert(args.begin(), {"--home", home.string()});
    std::ostringstream o, e;
    const int code = cli::RunCli(args, o, e);
    return {code, o.str() + e.str()};
}

std::string Text(const TDataItem& item, const char* field) {
    return std::get<std::string>(item.Get(field));
}
bool Flag(const TDataItem& item, const char* field) {
    return std::get<bool>(item.Get(field));
}
std::string Uid(const TDataItem& item) {
    return GuidToString(std::get<TGuidBytes>(item.Get("UID")));
}

// Every record of every table, fee lines and norm contents included; with
// `maskMarks` the two marks of the evaluation read as 0.
std::string Bytes(TKVDataBase& db, bool maskMarks) {
    std::string s;
    auto add = [&s](const TDataItem& item) {
        s.append(reinterpret_cast<const char*>(item.Data()), item.RecordSize());
    };
    for (int t = 0; t < kTableCount; ++t) {
        const auto id = static_cast<TTableId>(t);
        TDataList& list = db.List(id);
        for (int r = 0; r < list.Count(); ++r) {
            const std::size_t at = s.size();
            add(*list.Item(r));
            if (maskMarks && list.LayoutId() == TLayoutId::FBFX)
                s[at + offsetof(TFBFXRecord, Mainflag)] = 0;
            if (maskMarks && id == TTableId::ZYCL)
                s[at + offsetof(TRCJUnitRecord, InEvaluation)] = 0;
            if (list.LayoutId() == TLayoutId::FBFX) {
                const auto& bill = static_cast<const TFBFXDataItem&>(*list.Item(r));
                for (int i = 0; i < bill.FeeLines.Count(); ++i)
                    add(*bill.FeeLines.Item(i));
                for (int i = 0; i < bill.NormContents.Count(); ++i)
                    add(*bill.NormContents.Item(i));
            }
        }
    }
    return s;
}

// The grid row of a UID; -1 when the grid does not show it.
int RowOf(QTableWidget* grid, TTableId table, const std::string& uid) {
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, TfrmSetEvaluate::UidColumn(table))->text().toStdString() == uid)
            return r;
    return -1;
}

bool Checked(QTableWidget* grid, TTableId table, int row) {
    return grid->item(row, TfrmSetEvaluate::MarkColumn(table))->checkState() == Qt::Checked;
}

void SetChecked(QTableWidget* grid, TTableId table, int row, bool on) {
    grid->item(row, TfrmSetEvaluate::MarkColumn(table))
        ->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void SelectSubProject(TfrmSetEvaluate& w, int index) {
    w.Tree()->setCurrentItem(w.Tree()->topLevelItem(0)->child(index));
}

class Evaluation : public ::testing::Test {
protected:
    // The sample tender project priced with both priced files, made once.
    static void SetUpTestSuite() {
        suite_ = new test::TTempDir;
        test::CopyProgramFolder(Home());
        const fs::path priced = *suite_ / "priced";
        ASSERT_EQ(Cli(Home(), {"project", "unpack", (Home() / "samples/示例招标工程.QX").string(),
                               priced.string()})
                      .code,
                  0);
        for (const auto& [sub, file] :
             {std::pair{"1", "1-枢纽工程.组价文件"}, std::pair{"2", "2-灌区渠系工程.组价文件"}}) {
            const auto r =
                Cli(Home(), {"import-xml", "--project", priced.string(), "--file",
                             (Home() / "samples" / file).string(), "--sub", sub, "--side", "bid"});
            ASSERT_EQ(r.code, 0) << r.out;
        }
    }
    static void TearDownTestSuite() {
        delete suite_;
        suite_ = nullptr;
    }
    static fs::path Home() { return *suite_ / "program"; }

    void SetUp() override {
        fs::copy(*suite_ / "priced", project, fs::copy_options::recursive);
        ws = Open();
        ASSERT_EQ(ws->SubProjects().size(), 2u);
    }
    std::unique_ptr<TProjectWorkspace> Open() {
        TPrjAttri attri;
        attri.projectName = "青龙河水库除险加固工程";
        return std::make_unique<TProjectWorkspace>(TWorkPaths{project, project, Home()}, attri,
                                                   false, false);
    }
    TKVDataBase& Db(int sub) { return *ws->SubProjects()[static_cast<std::size_t>(sub)]->DataBase; }
    // The first row of a bill whose 类别 is `kind`.
    TDataItem& FirstOfKind(int sub, TTableId table, const std::string& kind) {
        TDataList& list = Db(sub).List(table);
        for (int r = 0; r < list.Count(); ++r)
            if (Text(*list.Item(r), "类别") == kind)
                return *list.Item(r);
        throw std::runtime_error("no row of kind " + kind);
    }
    bool Run(int current, const TEvaluationDriver& driver) {
        return EditEvaluationSettings(ws->SubProjects(), "青龙河水库除险加固工程", current, scratch,
                                      nullptr, driver);
    }
    bool ScratchEmpty() const { return fs::is_empty(scratch); }

    static inline test::TTempDir* suite_ = nullptr;
    test::TTempDir dir;
    fs::path project = dir / "project";
    fs::path scratch = dir / "scratch";
    std::unique_ptr<TProjectWorkspace> ws;
};

TEST(EvaluationRows, WhichBillKindsTakePart) {
    const std::pair<const char*, bool> cases[] = {
        {"8", true},   {"9", true},    {"08", true},   {"清", true},  {"费", true}, {"清费", true},
        {"10", false}, {"11", false},  {"1", false},   {"3", false},  {"7", false}, {"定", false},
        {"", false},   {"8.0", false}, {"清 ", false}, {"暂", false},
    };
    for (const auto& [kind, takesPart] : cases)
        EXPECT_EQ(BillRowTakesPart(kind), takesPart) << "[" << kind << "]";
}

TEST(EvaluationRows, ZeroNumbersAreEmpty) {
    EXPECT_EQ(EvaluationNumberText(0), "");
    EXPECT_EQ(EvaluationNumberText(EmptyNumberF), "");
    EXPECT_EQ(EvaluationNumberText(1569.7468), "1569.7468");
    EXPECT_EQ(EvaluationNumberText(18600), "18600");
    EXPECT_EQ(EvaluationNumberText(0.1), "0.1");
}

// 取消 after ticking and clearing on every page of both sub-projects
// changes nothing; the copies are gone afterwards.
TEST_F(Evaluation, CancelLeavesEveryTableUnchanged) {
    const std::string before[2] = {Bytes(Db(0), false), Bytes(Db(1), false)};
    bool driven = false;
    const bool confirmed = Run(0, [&](TfrmSetEvaluate& w) {
        EXPECT_FALSE(ScratchEmpty()); // the working copies are there while the window is
        for (int sub : {0, 1}) {
            SelectSubProject(w, sub);
            for (int page = 0; page < 5; ++page) {
                w.Pages()->setCurrentIndex(page);
                w.SetVisibleMarks(page % 2 == 0);
            }
        }
        driven = true;
        w.CancelButton()->click();
    });
    EXPECT_TRUE(driven);
    EXPECT_FALSE(confirmed);
    for (int sub : {0, 1})
        EXPECT_EQ(Bytes(Db(sub), false), before[sub]) << sub;
    EXPECT_TRUE(ScratchEmpty());
}

// Norms and division headings are not shown and keep a mark they carry;
// a row of the text kind "清费" is shown and takes a mark; materials whose
// numbers are 0 show empty cells.
TEST_F(Evaluation, OnlyItemsAndFeeItemsAreShownAndMarked) {
    TDataItem& norm = FirstOfKind(0, TTableId::JZGC, "10");
    TDataItem& heading = FirstOfKind(0, TTableId::JZGC, "3");
    norm.Set("主要清单", true);
    heading.Set("主要清单", true);
    TDataItem& fee = FirstOfKind(0, TTableId::CSXM, "9");
    fee.Set("类别", std::string("清费"));
    TDataItem& material = *Db(0).ZYCL.Item(0);
    for (const char* f : {"数量", "单价", "限价"})
        material.Set(f, 0.0);
    int items = 0;
    for (int r = 0; r < Db(0).JZGC.Count(); ++r)
        items += Text(*Db(0).JZGC.Item(r), "类别") == "8" ? 1 : 0;
    const std::string feeUid = Uid(fee), normUid = Uid(norm), headingUid = Uid(heading);

    ASSERT_TRUE(Run(0, [&](TfrmSetEvaluate& w) {
        QTableWidget* jz = w.Grid(TTableId::JZGC);
        EXPECT_EQ(jz->rowCount(), items);
        EXPECT_EQ(RowOf(jz, TTableId::JZGC, normUid), -1);
        EXPECT_EQ(RowOf(jz, TTableId::JZGC, headingUid), -1);
        EXPECT_EQ(jz->item(0, 0)->text(), QStringLiteral("1"));
        EXPECT_EQ(jz->item(items - 1, 0)->text(), QString::number(items));
        w.SetVisibleMarks(false); // the building page is in front
        QTableWidget* cs = w.Grid(TTableId::CSXM);
        const int feeRow = RowOf(cs, TTableId::CSXM, feeUid);
        EXPECT_GE(feeRow, 0);
        if (feeRow >= 0) {
            EXPECT_FALSE(Checked(cs, TTableId::CSXM, feeRow));
            SetChecked(cs, TTableId::CSXM, feeRow, true);
        }
        QTableWidget* cl = w.Grid(TTableId::ZYCL);
        EXPECT_EQ(cl->rowCount(), Db(0).ZYCL.Count());
        for (int c : {4, 5, 6})
            EXPECT_EQ(cl->item(0, c)->text(), QString()) << c;
        EXPECT_FALSE(cl->item(1, 5)->text().isEmpty());
        w.OkButton()->click();
    }));
    EXPECT_TRUE(Flag(norm, "主要清单"));
    EXPECT_TRUE(Flag(heading, "主要清单"));
    EXPECT_TRUE(Flag(fee, "主要清单"));
    for (int r = 0; r < Db(0).JZGC.Count(); ++r)
        if (Text(*Db(0).JZGC.Item(r), "类别") == "8") {
            EXPECT_FALSE(Flag(*Db(0).JZGC.Item(r), "主要清单")) << r;
        }
    EXPECT_TRUE(ScratchEmpty());
}

// The marks of the five tables by table and UID.
std::map<std::pair<TTableId, std::string>, bool> Marks(TKVDataBase& db) {
    std::map<std::pair<TTableId, std::string>, bool> marks;
    for (const TTableId t : kEvaluationTables) {
        TDataList& list = db.List(t);
        for (int r = 0; r < list.Count(); ++r)
            marks[{t, Uid(*list.Item(r))}] =
                Flag(*list.Item(r), t == TTableId::ZYCL ? "参与评审的材料或设备" : "主要清单");
    }
    return marks;
}

// A mark changed in one sub-project survives showing the other and a page
// switch; 确定 writes both sub-projects; fee lines, norm contents and every
// other field stay as they were.
TEST_F(Evaluation, MarksSurviveSwitchingAndOkWritesEverySubProject) {
    const std::string before[2] = {Bytes(Db(0), true), Bytes(Db(1), true)};
    std::map<std::pair<TTableId, std::string>, bool> expected[2] = {Marks(Db(0)), Marks(Db(1))};
    const std::string jz0 = Uid(FirstOfKind(0, TTableId::JZGC, "8"));
    const std::string jd1 = Uid(FirstOfKind(1, TTableId::JDGC, "8"));
    const std::string cl1 = Uid(*Db(1).ZYCL.Item(0));
    // Each of the three turned over.
    const bool jz0Mark = !expected[0][{TTableId::JZGC, jz0}];
    const bool jd1Mark = !expected[1][{TTableId::JDGC, jd1}];
    const bool cl1Mark = !expected[1][{TTableId::ZYCL, cl1}];
    expected[0][{TTableId::JZGC, jz0}] = jz0Mark;
    expected[1][{TTableId::JDGC, jd1}] = jd1Mark;
    expected[1][{TTableId::ZYCL, cl1}] = cl1Mark;
    auto set = [](TfrmSetEvaluate& w, TTableId t, const std::string& uid, bool on) {
        const int row = RowOf(w.Grid(t), t, uid);
        ASSERT_GE(row, 0) << uid;
        SetChecked(w.Grid(t), t, row, on);
    };

    ASSERT_TRUE(Run(0, [&](TfrmSetEvaluate& w) {
        EXPECT_EQ(w.CurrentSubProject(), 0);
        set(w, TTableId::JZGC, jz0, jz0Mark);
        SelectSubProject(w, 1);
        EXPECT_EQ(RowOf(w.Grid(TTableId::JZGC), TTableId::JZGC, jz0), -1);
        set(w, TTableId::JDGC, jd1, jd1Mark);
        set(w, TTableId::ZYCL, cl1, cl1Mark);
        w.Tree()->setCurrentItem(w.Tree()->topLevelItem(0)); // the project node changes nothing
        SelectSubProject(w, 0);
        w.Pages()->setCurrentIndex(4);
        if (const QByteArray folder = qgetenv("KVBD_SCREENSHOTS"); !folder.isEmpty())
            w.grab().save(QString::fromLocal8Bit(folder) +
                          QStringLiteral("/evaluation-materials.png"));
        w.Pages()->setCurrentIndex(0);
        const int row = RowOf(w.Grid(TTableId::JZGC), TTableId::JZGC, jz0);
        EXPECT_TRUE(row >= 0 && Checked(w.Grid(TTableId::JZGC), TTableId::JZGC, row) == jz0Mark);
        if (const QByteArray folder = qgetenv("KVBD_SCREENSHOTS"); !folder.isEmpty())
            w.grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/evaluation.png"));
        w.OkButton()->click(); // sub-project 0 in front: 1 was changed while it was shown
    }));
    for (int sub : {0, 1}) {
        SCOPED_TRACE(sub);
        EXPECT_EQ(Bytes(Db(sub), true), before[sub]);
        EXPECT_EQ(Marks(Db(sub)), expected[sub]);
    }
    EXPECT_TRUE(ScratchEmpty());
}

// The search keeps the rows whose code or name holds the text; 全选 ticks
// only those.
TEST_F(Evaluation, SelectAllTicksTheRowsTheSearchLeaves) {
    auto expected = Marks(Db(0));
    int matching = 0;
    for (int r = 0; r < Db(0).JZGC.Count(); ++r) {
        const TDataItem& item = *Db(0).JZGC.Item(r);
        if (Text(item, "类别") == "8" &&
            Text(item, "项目名称").find("混凝土") != std::string::npos) {
            ++matching;
            expected[{TTableId::JZGC, Uid(item)}] = true;
        }
    }
    ASSERT_GE(matching, 2);
    ASSERT_NE(expected, Marks(Db(0))); // some of them were not marked
    ASSERT_TRUE(Run(0, [&](TfrmSetEvaluate& w) {
        w.SearchBox()->setText(QStringLiteral("混凝土"));
        QTableWidget* jz = w.Grid(TTableId::JZGC);
        int visible = 0;
        for (int r = 0; r < jz->rowCount(); ++r)
            visible += jz->isRowHidden(r) ? 0 : 1;
        EXPECT_EQ(visible, matching);
        w.findChild<QPushButton*>(QStringLiteral("btnSelectAll"))->click();
        w.SearchBox()->clear();
        w.OkButton()->click();
    }));
    EXPECT_EQ(Marks(Db(0)), expected);
}

// Without a sub-project to show, the project node is focused and the grids
// stay empty; closing the window writes nothing.
TEST_F(Evaluation, OutsideTheListShowsTheProjectNode) {
    const std::string before = Bytes(Db(0), false);
    EXPECT_FALSE(Run(5, [&](TfrmSetEvaluate& w) {
        EXPECT_EQ(w.Tree()->currentItem(), w.Tree()->topLevelItem(0));
        EXPECT_EQ(w.Tree()->topLevelItem(0)->text(0), QStringLiteral("青龙河水库除险加固工程"));
        EXPECT_EQ(w.Tree()->topLevelItem(0)->child(1)->text(0), QStringLiteral("灌区渠系工程"));
        for (const TTableId t : kEvaluationTables)
            EXPECT_EQ(w.Grid(t)->rowCount(), 0);
        w.close();
    }));
    EXPECT_EQ(Bytes(Db(0), false), before);
    EXPECT_TRUE(ScratchEmpty());
}

// A working copy that cannot be made (here the second sub-project's file
// name is refused) stops the call with that error before any window; the
// copies made so far and their folder are gone, the project unchanged.
TEST_F(Evaluation, FailingToMakeTheCopiesLeavesNoScratchFolder) {
    const std::string before = Bytes(Db(0), false);
    ws->SubProjects()[1]->FileName = project / "..";
    bool shown = false;
    EXPECT_THROW(Run(0,
                     [&](TfrmSetEvaluate& w) {
                         shown = true;
                         w.OkButton()->click();
                     }),
                 std::exception);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(ScratchEmpty());
    EXPECT_EQ(Bytes(Db(0), false), before);
}

// kvbd-cli evaluate: the list, marking and unmarking through the same
// write-back, saved into the sub-projects' containers.
TEST_F(Evaluation, CliListMarkUnmarkRoundTrip) {
    auto list = [&] {
        const auto r = Cli(Home(), {"evaluate", "--project", project.string(), "--list", "--json"});
        EXPECT_EQ(r.code, 0) << r.out;
        return nlohmann::json::parse(r.out);
    };
    const nlohmann::json rows = list();
    std::string item, material;
    int jz1 = 0;
    for (const auto& r : rows) {
        if (r["sub"] == 1 && r["table"] == "JZGC") {
            ++jz1;
            if (item.empty())
                item = r["uid"];
        }
        if (r["sub"] == 2 && r["table"] == "ZYCL" && material.empty())
            material = r["uid"];
    }
    int items = 0;
    for (int r = 0; r < Db(0).JZGC.Count(); ++r)
        items += Text(*Db(0).JZGC.Item(r), "类别") == "8" ? 1 : 0;
    EXPECT_EQ(jz1, items);
    ASSERT_FALSE(item.empty());
    ASSERT_FALSE(material.empty());
    const std::string before[2] = {Bytes(Db(0), true), Bytes(Db(1), true)};

    // A UID no row taking part has (a norm's) is refused; nothing is written.
    const std::string norm = Uid(FirstOfKind(0, TTableId::JZGC, "10"));
    const auto refused =
        Cli(Home(), {"evaluate", "--project", project.string(), "--mark", item, norm});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.out.find(norm), std::string::npos) << refused.out;
    EXPECT_EQ(list(), rows);

    std::string lower = item;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto r = Cli(Home(), {"evaluate", "--project", project.string(), "--mark", lower});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "saved 枢纽工程\nmarked 1 rows\n");
    r = Cli(Home(), {"evaluate", "--project", project.string(), "--unmark", material});
    EXPECT_EQ(r.code, 0) << r.out;
    const nlohmann::json after = list();
    ASSERT_EQ(after.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        nlohmann::json expected = rows[i];
        if (expected["uid"] == item)
            expected["marked"] = true;
        if (expected["uid"] == material && expected["sub"] == 2)
            expected["marked"] = false;
        EXPECT_EQ(after[i], expected) << i;
    }
    ws = Open();
    for (int sub : {0, 1})
        EXPECT_EQ(Bytes(Db(sub), true), before[sub]) << sub;

    r = Cli(Home(), {"evaluate", "--project", project.string(), "--unmark", item});
    EXPECT_EQ(r.code, 0) << r.out;
    const auto text =
        Cli(Home(), {"evaluate", "--project", project.string(), "--list", "--sub", "1"});
    EXPECT_EQ(text.code, 0);
    EXPECT_NE(text.out.find("[ ]\t枢纽工程\tJZGC\t" + item + "\t"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("灌区渠系工程"), std::string::npos);
    for (const auto& bad : std::vector<std::vector<std::string>>{
             {"evaluate", "--project", project.string(), "--mark"},
             {"evaluate", "--project", project.string(), "--list", "--mark", item},
             {"evaluate", "--project", project.string(), "--mark", "not-a-uid"},
             {"evaluate", "--project", project.string(), "--list", "--sub", "3"}})
        EXPECT_EQ(Cli(Home(), bad).code, 1) << bad.back();
}

// 设置评审 in the main window: without a project it says so; with the
// priced project open it saves the grids, opens the window on the current
// sub-project, and after 确定 the project window's grid shows the mark.
TEST_F(Evaluation, MainWindowCommandOpensTheWindowAndReloadsTheGrids) {
    TFolders f;
    f.programFolder = Home();
    f.scratchFolder = dir / "program-scratch";
    SetFolders(f);
    f.EnsureFolders();
    test::THomeGuard home(Home());
    SetInfo().TenderSide = false;
    const fs::path qx = dir / "priced.QX";
    ASSERT_EQ(Cli(Home(), {"project", "pack", project.string(), qx.string()}).code, 0);

    TScriptedChildPrompt childPrompt;
    TScriptedProjectUi ui;
    TfrmMain w;
    w.CommandUi = &ui;
    w.LifeCycle().SetHostFactory(
        [&](std::unique_ptr<TProjectWorkspace> opened) -> std::unique_ptr<IProjectHost> {
            auto child = std::make_unique<TfrmChild>(
                std::move(opened), false, Settings(), TIniFile::Load(Home() / "Config.ini"),
                TIniFile::Load(Home() / "GridColumns.ini"), childPrompt);
            w.ShowProjectWindow(child.get());
            return child;
        });
    w.show();
    QAction* command = w.Item(QStringLiteral("TspSetPS"));
    ASSERT_NE(command, nullptr);
    command->setEnabled(true);
    command->trigger();
    ASSERT_EQ(ui.Shown().size(), 1u);
    EXPECT_EQ(ui.Shown()[0].text, "请首先打开工程项目，才能进行详细评审设置");
    EXPECT_EQ(ui.Shown()[0].caption, "提示");

    ui.openFile = qx;
    ui.password = "123456";
    w.Item(QStringLiteral("TspOpen"))->trigger();
    ASSERT_NE(w.LifeCycle().Project(), nullptr);
    EXPECT_TRUE(command->isVisible());
    EXPECT_TRUE(command->isEnabled());
    auto& child = dynamic_cast<TfrmChild&>(*w.LifeCycle().Host());
    child.SelectSubProject(1);
    TGridModel* grid = child.Grid(QStringLiteral("DataViewJZGC"));
    TDataControl* view = child.ViewOfGrid(QStringLiteral("DataViewJZGC"));
    const int id = view->IdentityPosition(), main = view->FieldPosition("主要清单"),
              kind = view->FieldPosition("类别");
    int row = -1;
    for (int r = 0; r < grid->RowCount() && row < 0; ++r)
        if (grid->Cell(r, kind).toString() == QStringLiteral("8") && !grid->Cell(r, main).toBool())
            row = r;
    ASSERT_GE(row, 0);
    const std::string uid = grid->Cell(row, id).toString().toStdString();

    bool shown = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* window = qobject_cast<TfrmSetEvaluate*>(QApplication::activeModalWidget());
        if (!window)
            return;
        poll.stop();
        shown = true;
        EXPECT_EQ(window->CurrentSubProject(), 1);
        const int at = RowOf(window->Grid(TTableId::JZGC), TTableId::JZGC, uid);
        EXPECT_GE(at, 0);
        if (at >= 0)
            SetChecked(window->Grid(TTableId::JZGC), TTableId::JZGC, at, true);
        window->OkButton()->click();
    });
    poll.start();
    command->trigger();
    poll.stop();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(grid->Cell(row, main).toBool());
    EXPECT_EQ(grid->Cell(row, id).toString().toStdString(), uid);
    EXPECT_TRUE(fs::is_empty(f.scratchFolder) || !fs::exists(f.scratchFolder)) << f.scratchFolder;
}

} // namespace
} // namespace kv
