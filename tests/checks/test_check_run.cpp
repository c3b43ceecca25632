// Check runs: the configuration file, the copy that is checked and written
// into, the two passes around the calculators, correction into the open
// sub-project, and the generation gate.

#include "checks/u_CheckManager.h"
#include "shell/u_Codec.h"
#include "test_util.h"

#include <gtest/gtest.h>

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
    EXPECT_FALSE(manager.Revise(*subs[0]->DataBase, dir / "elsewhere", nullptr));
}

TEST_F(CheckRun, FindingsWriteIntoTheCopyAndCorrectionCarriesThemOver) {
    WriteConfig(program / "Rule" / "投标" / "CheckConfig.XML",
                CheckXml("QDJAFHJ", "清单建安合价计算", "True") + CheckXml("FBJAFHJ", "分部建安合价汇总", "False") +
                    CheckXml("Expression1", "建筑工程合计", "True", "[JZBF.JAHJ]=[JZBF.JAHJ~]"));
    ASSERT_TRUE(manager.RunCheck(run, prompt));
    // 100 × 12.5 = 1250 against 1000 in the item; the division (2000) and
    // the root (2000 against its division's 2000) as the copy then stands.
    std::vector<std::string> found;
    for (const auto& [table, r] : manager.Results())
        found.push_back(table + ":" + r->CheckType + ":" + std::to_string(r->RowId) + ":" + r->Value + ":" + r->CalValue);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0], "JZBF:QDJAFHJ:3:1000:1250");
    // The open sub-project is untouched until correction.
    EXPECT_EQ(subs[0]->DataBase->JZGC.Items(2)->R().Total, 1000.0);
    TKVDataBase copy(work / "ATemp1.dat");
    copy.LoadAll();
    EXPECT_EQ(copy.JZGC.Items(2)->R().Total, 1250.0);

    ASSERT_TRUE(manager.Revise(*subs[0]->DataBase, work, nullptr));
    EXPECT_EQ(subs[0]->DataBase->JZGC.Items(2)->R().Total, 1250.0);
    EXPECT_EQ(subs[0]->DataBase->JZGC.Items(2)->R().Name.Get(), "土方开挖");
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

TEST_F(CheckRun, GenerationGateStopsOnMustRepearAndAsksOtherwise) {
    WriteConfig(program / "RuleSpecial" / "投标" / "CheckConfig.XML", CheckXml("FBFXQDBMKZ", "清单编码为空", "True"));
    struct Case {
        const char* computational;
        std::deque<TPromptButton> answers;
        bool expected;
        const char* lastText;
    } cases[] = {
        {"True", {}, false, "发现1个计算性性错误,请修正后再进行生成...."},
        {"False", {TPromptButton::Yes}, true, "发现1个计算性性错误,是否忽视错误生成标书？"},
        {"False", {TPromptButton::No}, false, "发现1个计算性性错误,是否忽视错误生成标书？"},
    };
    for (const auto& c : cases) {
        WriteConfig(program / "Rule" / "投标" / "CheckConfig.XML", CheckXml("QDJAFHJ", "清单建安合价计算", c.computational));
        TScriptedPrompt answers(c.answers);
        EXPECT_EQ(CheckBeforeGenerate(manager, run, false, answers), c.expected) << c.computational;
        ASSERT_FALSE(answers.Shown().empty());
        EXPECT_EQ(answers.Shown().back().text, c.lastText);
    }
    fs::remove_all(program / "Rule");
    TScriptedPrompt answers;
    EXPECT_FALSE(CheckBeforeGenerate(manager, run, false, answers));
    EXPECT_EQ(answers.Shown().back().text, "检查异常，生成终止.....");
}

} // namespace
} // namespace kv
