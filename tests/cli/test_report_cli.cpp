// kvbd-cli dataset and render over the report classes, on the sample
// priced project.

#include "cli/kv_cli.h"
#include "test_util.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace kv {
namespace {

class ReportCli : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TTempDir;
        test::CopyProgramFolder(*dir_ / "program");
        ASSERT_EQ(Cli({"project", "build", (fs::path(KVBD_TEST_SAMPLES_DIR) / "sample-tender.json").string(),
                       (*dir_ / "sample.QX").string()})
                      .code,
                  0);
        ASSERT_EQ(Cli({"project", "unpack", (*dir_ / "sample.QX").string(), Project().string()}).code, 0);
        // The sample tender project priced as a bidder prices it: each
        // sub-project's priced file imported.
        for (const auto& [sub, file] : {std::pair{"1", "1-枢纽工程.组价文件"}, std::pair{"2", "2-灌区渠系工程.组价文件"}}) {
            const Result r = Cli({"import-xml", "--project", Project().string(), "--file",
                                  (fs::path(KVBD_TEST_SAMPLES_DIR) / file).string(), "--sub", sub, "--side", "bid"});
            ASSERT_EQ(r.code, 0) << r.out;
        }
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    struct Result {
        int code;
        std::string out;
    };
    static Result Cli(std::vector<std::string> args) {
        args.insert(args.begin(), {"--home", (*dir_ / "program").string()});
        std::ostringstream o, e;
        const int code = cli::RunCli(args, o, e);
        return {code, o.str() + e.str()};
    }
    static fs::path Project() { return *dir_ / "sample"; }

    static nlohmann::ordered_json DataSets(const std::string& name, const std::string& sub) {
        const Result r = Cli({"dataset", name, "--project", Project().string(), "--sub", sub, "--json"});
        EXPECT_EQ(r.code, 0) << r.out;
        return nlohmann::ordered_json::parse(r.out);
    }

    static test::TTempDir* dir_;
};

test::TTempDir* ReportCli::dir_ = nullptr;

// Each bill's root row and the other items' total are what the cost summary
// says, and the summary's total is their sum.
TEST_F(ReportCli, DataSetTotalsAgreeWithTheCostSummary) {
    for (const std::string sub : {"1", "2"}) {
        SCOPED_TRACE(sub);
        std::map<std::string, double> summary;
        const auto gchz = DataSets("GCHZ", sub);
        for (const auto& row : gchz["Dataset"])
            if (row["引用号"].is_string())
                summary[row["引用号"].get<std::string>()] = row["合计"].get<double>();
        double sum = 0;
        for (const auto& [bill, variable] : {std::pair{"JZGC", "YSST_JZBF_HJ"}, std::pair{"JDGC", "YSST_JDBF_HJ"},
                                             std::pair{"JSGC", "YSST_JSBF_HJ"}, std::pair{"CSXM", "YSST_LSBF_HJ"}}) {
            const auto rows = DataSets(bill, sub)["Dataset"];
            ASSERT_FALSE(rows.empty()) << bill;
            ASSERT_EQ(rows[0]["类别"], "根") << bill;
            const double total = rows[0]["建安合价"].get<double>() + rows[0]["设备费合价"].get<double>();
            EXPECT_NEAR(total, summary.at(variable), 0.005) << bill;
            sum += total;
        }
        double others = 0;
        const auto qtxm = DataSets("QTXM", sub);
        for (const auto& row : qtxm["Dataset"])
            if (row["引用号"] == "YSST_QTXM_HH")
                others = row["合计"].get<double>();
        EXPECT_NEAR(others, summary.at("YSST_QTXM_HJ"), 0.005);
        EXPECT_NEAR(sum + others, summary.at("YSST_GCHZ_HJ"), 0.005);
    }
}

TEST_F(ReportCli, DataSetJsonKeepsTheOrderOfSetsAndFields) {
    const auto sets = DataSets("qdde", "1");
    std::vector<std::string> names;
    for (const auto& [name, rows] : sets.items())
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Dataset", "frxDatasetDeqf", "frxDatasetDehl"}));
    const auto& first = sets["frxDatasetDehl"].at(0);
    EXPECT_EQ(first.begin().key(), "UID");
    EXPECT_EQ(first["材料名称"], "直接费");
    EXPECT_EQ(first["FlagLock"], 13);
    EXPECT_TRUE(first["FlagLock"].is_number_integer());
    EXPECT_TRUE(sets["Dataset"].at(0)["类型"].is_null());
    const Result unknown = Cli({"dataset", "NOPE", "--project", Project().string(), "--json"});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_NE(unknown.out.find("NOPE报表数据集不存在！"), std::string::npos) << unknown.out;
}

// render takes the class its .rpm names, or the one --dataset names.
TEST_F(ReportCli, RenderFillsTheTemplateWithItsClass) {
    const fs::path templ = *dir_ / "表 汇总.fr3";
    test::WriteFile(templ, R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="4.9.72"><TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" PaperSize="9">
<TfrxMasterData Name="MasterData1" Height="20" Top="20" Width="718" DataSetName="Dataset">
<TfrxMemoView Name="Memo1" Left="0" Top="0" Width="700" Height="20" Text="[Dataset.&#34;项目名称&#34;][Dataset.&#34;名称&#34;]"/>
</TfrxMasterData></TfrxReportPage></TfrxReport>)");
    test::WriteFile(*dir_ / "表 汇总.rpm", "[DataSet]\r\nToken=gchz\r\n");
    const auto text = [&](std::vector<std::string> extra) {
        const fs::path pdf = *dir_ / "out.pdf";
        std::vector<std::string> args{"render", templ.string(), "--project", Project().string(), "--out", pdf.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        const Result r = Cli(args);
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_EQ(std::system(("pdftotext '" + pdf.string() + "' '" + (*dir_ / "out.txt").string() + "'").c_str()), 0);
        return test::ReadFile(*dir_ / "out.txt");
    };
    const std::string summary = text({});
    EXPECT_NE(summary.find("分类分项工程"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("坝基清基土方开挖"), std::string::npos) << summary;
    const std::string bill = text({"--dataset", "JZGC"});
    EXPECT_NE(bill.find("坝基清基土方开挖"), std::string::npos) << bill;
    const Result unknown = Cli({"render", templ.string(), "--project", Project().string(), "--out",
                                (*dir_ / "x.pdf").string(), "--dataset", "NOPE"});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_NE(unknown.out.find("表 汇总.fr3报表数据集不存在！"), std::string::npos) << unknown.out;
}

} // namespace
} // namespace kv
