// kvbd-cli check-report and the summary of check --json, on the sample
// project priced with one bill item whose total does not match its price.

#include "cli/kv_cli.h"
#include "test_util.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace kv {
namespace {

class CheckReportCli : public ::testing::Test {
protected:
    void SetUp() override {
        test::CopyProgramFolder(home);
        // The sample tender project priced with the sample priced files, the
        // bidder's total filled in, and in the first: 坝基清基土方开挖 of
        // 枢纽工程, 18600 m3 at 16.45 is 305970, stated 305000.
        auto sample = nlohmann::json::parse(test::ReadFile(fs::path(KVBD_TEST_SAMPLES_DIR) / "sample-tender.json"));
        for (auto& row : sample["jbxx"])
            if (row["引用号"] == "YSST_GCHZ_HJ")
                row["内容"] = "20211163.44"; // 14239756.55 + 5971406.89, the totals of the two priced files
        test::WriteFile(dir / "sample.json", sample.dump());
        ASSERT_EQ(Cli({"project", "build", (dir / "sample.json").string(), (dir / "wrong.QX").string()}).code, 0);
        ASSERT_EQ(Cli({"project", "unpack", (dir / "wrong.QX").string(), project.string()}).code, 0);
        std::string priced = test::ReadFile(fs::path(KVBD_TEST_SAMPLES_DIR) / "1-枢纽工程.组价文件");
        const auto at = priced.find("Total=\"305970\"");
        ASSERT_NE(at, std::string::npos);
        priced.replace(at, 14, "Total=\"305000\"");
        test::WriteFile(dir / "wrong.组价文件", priced);
        for (const auto& [sub, file] : {std::pair{"1", dir / "wrong.组价文件"},
                                        std::pair{"2", fs::path(KVBD_TEST_SAMPLES_DIR) / "2-灌区渠系工程.组价文件"}})
            ASSERT_EQ(Cli({"import-xml", "--project", project.string(), "--file", file.string(), "--sub", sub, "--side",
                           "bid"})
                          .code,
                      0);
    }

    struct Result {
        int code;
        std::string out;
    };
    Result Cli(std::vector<std::string> args) {
        args.insert(args.begin(), {"--home", home.string()});
        std::ostringstream o, e;
        const int code = cli::RunCli(args, o, e);
        return {code, o.str() + e.str()};
    }

    test::TTempDir dir;
    fs::path home = dir / "program";
    fs::path project = dir / "wrong";
};

TEST_F(CheckReportCli, RendersTheFindingsOfAllRuns) {
    const fs::path pdf = dir / "检查.pdf";
    const auto r = Cli({"check-report", "--project", project.string(), "--kind", "0", "--out", pdf.string()});
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "rendered 1 pages to " + pdf.string() + "\n");
    ASSERT_EQ(std::system(("pdftotext '" + pdf.string() + "' '" + (dir / "检查.txt").string() + "'").c_str()), 0);
    const std::string text = test::ReadFile(dir / "检查.txt");
    for (const char* part : {"符合性检查报表", "青龙河水库除险加固工程", "枢纽工程: 分类分项-建筑工程", "500101002001",
                             "坝基清基土方开挖", "305000", "305970", "第 1 页 共 1 页"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    // The run over the whole project checks 枢纽工程 too; its bill finding
    // is not listed a second time.
    EXPECT_EQ(text.find("500101002001"), text.rfind("500101002001")) << text;
}

// The summary counts each configured check once, over the runs that count
// for it, as the result window grades the project.
TEST_F(CheckReportCli, JsonHasTheSummaryOfAllRuns) {
    const auto r = Cli({"check", "--project", project.string(), "--kind", "0", "--json"});
    ASSERT_EQ(r.code, 0) << r.out;
    const auto result = nlohmann::json::parse(r.out);
    std::set<std::string> found;
    for (const auto& f : result["findings"])
        if ((f["subProject"] == "基本信息") == (f["CheckType"] == "JBXXTBZZJ"))
            found.insert(f["CheckType"].get<std::string>());
    EXPECT_TRUE(found.count("QDJAFHJ")) << r.out;
    // The configured checks of the bid side's computational rules.
    const std::string rules = test::ReadFile(home / "Rule" / "投标" / "CheckConfig.XML");
    int configured = 0;
    for (auto at = rules.find("CheckType="); at != std::string::npos; at = rules.find("CheckType=", at + 1))
        ++configured;
    const auto& summary = result["summary"];
    EXPECT_EQ(summary["total"], configured);
    EXPECT_EQ(summary["problems"], static_cast<int>(found.size()));
    // Few of the checks found something: more than 80 % passed.
    ASSERT_GT(configured, 5 * static_cast<int>(found.size()));
    EXPECT_EQ(summary["grade"], 1);
    EXPECT_EQ(summary["gradeText"], "优");
}

} // namespace
} // namespace kv
