// Check runs: the configuration file, the copy that is checked and written
// into, the two passes around the calculators, correction into the open
// sub-project, and the generation gate.

#include "checks/u_CheckManager.h"
#include "core/u_Codec.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace kv {
namespace {

void WriteConfig(const fs::path& file, const std::string& checks) {
    test::WriteFile(file, Utf8ToGbk("<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<Config>" + checks + "</Config>"));
}

std::string CheckXml(const char* type, const char* name, const char* mustRepear, const char* expression = "") {
    return std::string("<Check CheckType=\"") + type + "\" Description=\"" + name + "说明\" Expression=\"" + expression +
           "\" Name=\"" + name + "\" MustRepear=\"" + mustRepear + "\"/>";
}

TEST(CheckConfig, RepeatedCodesMergeButExpressionsStay) {
    test::TTempDir dir;
    WriteConfig(dir / "CheckConfig.XML", CheckXml("QDJAFHJ", "第一次", "1") + CheckXml("Expression", "式一", "x") +
                                             CheckXml(" qdjafhj ", "第二次", "False") +
                                             CheckXml("Expression", "式二", "") + CheckXml("GCHZHJ", "汇总", "yes"));
    auto rw = TCheckRW::LoadConfig(dir / "CheckConfig.XML");
    ASSERT_TRUE(rw);
    ASSERT_EQ(rw->Count(), 4);
    EXPECT_EQ(rw->Items(0)->CheckType, "QDJAFHJ");
    EXPECT_EQ(rw->Items(0)->Name, "第二次");
    EXPECT_FALSE(rw->Items(0)->MustRepear);
    // An unreadable MustRepear keeps the value of the check before it.
    EXPECT_TRUE(rw->Items(1)->MustRepear);
    EXPECT_EQ(rw->Items(2)->Name, "式二");
    EXPECT_FALSE(rw->Items(3)->MustRepear);
    EXPECT_EQ(rw->Items(4), nullptr);
    EXPECT_FALSE(TCheckRW::LoadConfig(dir / "missing.XML"));
    EXPECT_EQ(TCheckRW::LoadConfig("")->Count(), 0);
}

// A sub-project with one bill item whose total is off, in a project folder.
class CheckRun : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(work);
        subs.push_back(std::make_unique<TSPrjData>(work, 0, "sub.dat", "枢纽工程", "", "{00000000-0000-0000-0000-000000000001}"));
        TKVDataBase& db = *subs[0]->DataBase;
        for (const auto& [type, name, quantity, rate, total] :
             {std::tuple{"1", "建筑工程", 0.0, 0.0, 2000.0}, std::tuple{"2", "土方工程", 0.0, 0.0, 2000.0},
              std::tuple{"8", "土方开挖", 100.0, 12.5, 1000.0}}) {
            const int i = db.JZGC.Add();
            auto& r = db.JZGC.Items(i)->R();
            r.Type.Set(type);
            r.Name.Set(name);
            r.Code.Set(std::string(type) == "8" ? "500101002001" : "");
            r.Quantity = quantity;
            r.Rate = rate;
            r.Total = total;
            r.EquipmentTotal = 0;
        }
        db.SaveAll();
        run.kind = 0;
        run.tenderSide = false;
        run.subProjects = &subs;
        run.subProjectIndex = 0;
        run.programFolder = program;
        run.workFolder = work;
    }

    test::TTempDir dir;
    fs::path program = dir / "program";
    fs::path work = dir / "work";
    std::vector<std::unique_ptr<TSPrjData>> subs;
    TCheckManger manager;
    TCheckManger::TRun run;
    TScriptedPrompt prompt;
};

TEST_F(CheckRun, MissingFolderOrConfigurationStopsTheRun) {
    EXPECT_FALSE(manager.RunCheck(run, prompt));
    EXPECT_NE(prompt.Shown().back().text.find("文件夹"), std::string::npos);
    fs::create_directories(program / "Rule" / "投标");
    EXPECT_FALSE(manager.RunCheck(run, prompt));
    EXPECT_NE(prompt.Shown().back().text.find("CheckConfig.XML]文件"), std::string::npos);
    EXPECT_FALSE(manager.Revise(*subs[0]->DataBase, dir / "elsewhere", nullptr, prompt));
}

TEST_F(CheckRun, FindingsWriteIntoTheCopyAndCorrectionCarriesThemOver) {
    WriteConfig(program / "Rule" / "投标" / "CheckConfig.XML",
                CheckXml("QDJAFHJ", "清单建安合价计算", "True") + CheckXml("FBJAFHJ", "分部建安合价汇总", "False") +
                    CheckXml("Expression1", "建筑工程合计", "True", "[JZBF.JAHJ]=[JZBF.JAHJ~]"));
    ASSERT_TRUE(manager.RunCheck(run, prompt));
    // 100 × 12.5 = 1250 against 1000 in the item; then, as the copy stands
    // after that correction, the division (2000 against its item's 1250) and
    // the root (2000 against its division's 1250).
    std::vector<std::string> found;
    for (const auto& [table, r] : manager.Results())
        found.push_back(table + ":" + r->CheckType + ":" + std::to_string(r->RowId) + ":" + r->Value + ":" + r->CalValue);
    EXPECT_EQ(found, (std::vector<std::string>{"JZBF:QDJAFHJ:3:1000:1250", "JZBF:FBJAFHJ:2:2000:1250",
                                        "JZBF:Expression1:1:2000:1250"}));
    // The open sub-project is untouched until correction.
    EXPECT_EQ(subs[0]->DataBase->JZGC.Items(2)->R().Total, 1000.0);
    TKVDataBase copy(work / "ATemp1.dat");
    copy.LoadAll();
    EXPECT_EQ(copy.JZGC.Items(2)->R().Total, 1250.0);

    ASSERT_TRUE(manager.Revise(*subs[0]->DataBase, work, nullptr, prompt));
    EXPECT_EQ(subs[0]->DataBase->JZGC.Items(2)->R().Total, 1250.0);
    EXPECT_EQ(subs[0]->DataBase->JZGC.Items(2)->R().Name.Get(), "土方开挖");
}

// A run whose file cannot be copied or read fails instead of checking an
// empty container and passing the generation gate.
TEST_F(CheckRun, FileThatCannotBeCopiedOrReadFailsTheRun) {
    WriteConfig(program / "Rule" / "投标" / "CheckConfig.XML", CheckXml("QDJAFHJ", "清单建安合价计算", "True"));
    WriteConfig(program / "RuleSpecial" / "投标" / "CheckConfig.XML", CheckXml("FBFXQDBMKZ", "清单编码为空", "True"));
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"missing", [&] { fs::remove(work / "sub.dat"); }},
        {"broken", [&] { test::WriteFile(work / "sub.dat", std::string(200, 'x')); }},
    };
    fs::copy_file(work / "sub.dat", dir / "sub.bak");
    for (const auto& [name, spoil] : cases) {
        SCOPED_TRACE(name);
        fs::copy_file(dir / "sub.bak", work / "sub.dat", fs::copy_options::overwrite_existing);
        ASSERT_TRUE(manager.RunCheck(run, prompt));
        ASSERT_FALSE(manager.Results().empty());
        spoil();
        TScriptedPrompt answers;
        EXPECT_FALSE(manager.RunCheck(run, answers));
        EXPECT_TRUE(manager.Results().empty());
        ASSERT_EQ(answers.Shown().size(), 1u);
        EXPECT_NE(answers.Shown()[0].text.find("sub.dat]失败，无法检查"), std::string::npos) << answers.Shown()[0].text;
        TScriptedPrompt gate;
        EXPECT_FALSE(CheckBeforeGenerate(manager, run, false, gate));
        EXPECT_EQ(gate.Shown().back().text, "检查异常，生成终止.....");
    }
}

// Correction finds each finding's row by its UID, wherever it stands now,
// and leaves rows that are gone or were edited since the check.
TEST_F(CheckRun, CorrectionFollowsRowsByUidAndSkipsGoneOrEditedOnes) {
    TKVDataBase& db = *subs[0]->DataBase;
    db.JZGC.Clear();
    // (quantity, rate, total, equipment rate, equipment total) of four items,
    // each with a wrong total; the first also a wrong equipment total.
    for (const auto& [quantity, rate, total, equipmentRate, equipmentTotal] :
         {std::tuple{10.0, 2.0, 1.0, 3.0, 0.0}, std::tuple{10.0, 3.0, 1.0, 0.0, 0.0},
          std::tuple{10.0, 4.0, 1.0, 0.0, 0.0}, std::tuple{10.0, 5.0, 1.0, 0.0, 0.0}}) {
        TFBFXRecord& r = db.JZGC.Items(db.JZGC.Add())->R();
        r.Type.Set("8");
        r.Quantity = quantity, r.Rate = rate, r.Total = total;
        r.EquipmentRate = equipmentRate, r.EquipmentTotal = equipmentTotal;
    }
    db.SaveAll();
    WriteConfig(program / "Rule" / "投标" / "CheckConfig.XML",
                CheckXml("QDJAFHJ", "清单建安合价计算", "True") + CheckXml("QDSBFHJ", "清单设备费合价计算", "True"));
    // After the check: a row inserted on top moves every item down; the
    // second item is deleted, the third edited.
    const auto edit = [](TKVDataBase& open) {
        open.JZGC.Insert(0);
        open.JZGC.Items(0)->R().Total = 777;
        open.JZGC.Delete(2);
        open.JZGC.Items(2)->R().Quantity = 11;
    };
    struct Case {
        const char* name;
        std::function<void(TKVDataBase&)> edit;
        bool result;
        int applied;
        std::vector<double> totals; // 建安合价 of the open rows afterwards
        const char* message;
    } cases[] = {
        {"untouched", [](TKVDataBase&) {}, true, 5, {20, 30, 40, 50}, "已修正5个错误。"},
        {"moved, deleted and edited", edit, true, 3, {777, 20, 1, 50},
         "已修正3个错误。以下2个错误未修正：\nJZBF 第2行  ：该行已删除\nJZBF 第3行  ：该行在检查后已修改"},
        {"all deleted", [](TKVDataBase& open) { open.JZGC.Clear(); }, false, 0, {},
         "已修正0个错误。以下5个错误未修正：\nJZBF 第1行  ：该行已删除\nJZBF 第2行  ：该行已删除\n"
         "JZBF 第3行  ：该行已删除\nJZBF 第4行  ：该行已删除\nJZBF 第1行  ：该行已删除"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(manager.RunCheck(run, prompt));
        ASSERT_EQ(manager.Results().size(), 5u);
        TKVDataBase open(work / "sub.dat");
        open.LoadAll();
        c.edit(open);
        TScriptedPrompt answers;
        EXPECT_EQ(manager.Revise(open, work, nullptr, answers), c.result);
        EXPECT_EQ(manager.LastRevise().applied, c.applied);
        ASSERT_EQ(answers.Shown().size(), 1u);
        EXPECT_EQ(answers.Shown()[0].text, c.message);
        std::vector<double> totals;
        for (int i = 0; i < open.JZGC.Count(); ++i)
            totals.push_back(open.JZGC.Items(i)->R().Total);
        EXPECT_EQ(totals, c.totals);
        if (c.applied == 5) { // the row with two findings took both
            EXPECT_EQ(open.JZGC.Items(0)->R().EquipmentTotal, 30);
        }
    }
}

TEST_F(CheckRun, UnknownCodeFailsTheRun) {
    WriteConfig(program / "Rule" / "投标" / "CheckConfig.XML", CheckXml("NOSUCHRULE", "无", "False"));
    try {
        manager.RunCheck(run, prompt);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "CheckType [NOSUCHRULE] not exist.");
    }
}

// The gate runs the normative rules, on the bid side then the computational
// ones too. In the fixture FBFXQDBMKZ finds nothing, FBFXQDJLDWISNULL finds
// the item (it has no unit) and QDJAFHJ finds its total.
TEST_F(CheckRun, GenerationGateStopsOnMustRepearAndAsksOtherwise) {
    using B = TPromptButton;
    struct Case {
        const char* name;
        bool tenderSide;
        const char* normative;
        const char* normativeMust;
        const char* computationalMust; // null: no computational rule folder at all
        std::deque<B> answers;
        bool expected;
        std::vector<std::string> shown; // kind|caption|text
    } cases[] = {
        {"tender: the computational folder is never read", true, "FBFXQDBMKZ", "True", nullptr, {}, true, {}},
        {"tender: a computational fault does not stop", true, "FBFXQDBMKZ", "True", "True", {}, true, {}},
        {"tender: must-fix normative finding stops", true, "FBFXQDJLDWISNULL", "True", "True", {}, false,
         {"info|提示|发现1个规范性错误,请修正后再进行生成...."}},
        {"tender: other normative finding, No", true, "FBFXQDJLDWISNULL", "False", nullptr, {B::No}, false,
         {"yesno|确认生成|发现1个规范性错误,是否忽视错误生成标书？"}},
        {"tender: other normative finding, Yes", true, "FBFXQDJLDWISNULL", "False", nullptr, {B::Yes}, true,
         {"yesno|确认生成|发现1个规范性错误,是否忽视错误生成标书？"}},
        {"bid: must-fix computational finding stops", false, "FBFXQDBMKZ", "True", "True", {}, false,
         {"info|提示|发现1个计算性性错误,请修正后再进行生成...."}},
        {"bid: other computational finding, Yes", false, "FBFXQDBMKZ", "True", "False", {B::Yes}, true,
         {"yesno|确认生成|发现1个计算性性错误,是否忽视错误生成标书？"}},
        {"bid: other computational finding, No", false, "FBFXQDBMKZ", "True", "False", {B::No}, false,
         {"yesno|确认生成|发现1个计算性性错误,是否忽视错误生成标书？"}},
        {"bid: a must-fix normative finding stops with both counts", false, "FBFXQDJLDWISNULL", "True", "False", {},
         false, {"info|提示|发现1个规范性错误,1个计算性性错误,请修正后再进行生成...."}},
        {"bid: no computational folder", false, "FBFXQDBMKZ", "True", nullptr, {}, false,
         {"info|提示|缺失[" + (program / "Rule" / "投标").string() + "/]文件夹", "info|提示|检查异常，生成终止....."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(program);
        const char* side = c.tenderSide ? "招标" : "投标";
        WriteConfig(program / "RuleSpecial" / side / "CheckConfig.XML", CheckXml(c.normative, "规范", c.normativeMust));
        if (c.computationalMust)
            WriteConfig(program / "Rule" / side / "CheckConfig.XML", CheckXml("QDJAFHJ", "清单建安合价计算", c.computationalMust));
        run.tenderSide = c.tenderSide;
        TScriptedPrompt answers(c.answers);
        EXPECT_EQ(CheckBeforeGenerate(manager, run, false, answers), c.expected);
        std::vector<std::string> shown;
        for (const auto& m : answers.Shown())
            shown.push_back(m.kind + "|" + m.caption + "|" + m.text);
        EXPECT_EQ(shown, c.shown);
    }
}

} // namespace
} // namespace kv
