// Reports by the name of their data set: the registry, the report
// variables from the basic information, and the basic-information report
// rendered from a template.

#include "reports/u_ReportBase.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace fs = std::filesystem;

namespace kv {
namespace {

TEST(ReportRegistry, EntriesInOrderAndUnwrittenReportsSaySo) {
    TReportFactory& f = ReportRegistry();
    ASSERT_EQ(f.ReportCount(), 31);
    EXPECT_EQ(f.ReportEntry(0).name, "PARENT");
    EXPECT_EQ(f.ReportEntry(1).name, "JBXX");
    EXPECT_EQ(f.ReportEntry(30).name, "GCZJFB_GBZ");
    EXPECT_EQ(f.ReportEntry(1).description, "工程信息数据集");
    EXPECT_NE(dynamic_cast<TJBXXReport*>(f.CreateReport("JBXXEX").get()), nullptr);
    for (const char* name : {"RCJ_ZYCL", "jbxx", "NOPE"}) {
        try {
            f.CreateReport(name);
            ADD_FAILURE() << name;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), "Impl [" + std::string(name) + "] not exist.");
        }
    }
}

TEST(ReportBase, BasicInformationBecomesVariablesAndRows) {
    test::TTempDir dir;
    TKVXmlDataBase project(dir / "ATemp.xml");
    for (const auto& [name, content, key] : {std::tuple{"项目经理", "ABC", "JBXX_TB_XMJL"},
                                              std::tuple{"工程名称", "青龙河水库除险加固工程", "JBXX_GCSX_GCMC"},
                                              std::tuple{"无引用号", "x", ""}}) {
        const int i = project.JBXX.Add();
        auto& r = project.JBXX.Items(i)->R();
        r.Name.Set(name);
        r.Content.Set(content);
        r.Variable.Set(key);
    }
    auto report = ReportRegistry().CreateReport("JBXX");
    test::WriteFile(dir / "cover.fr3",
                    R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="4.9.72"><TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" PaperSize="9">
<TfrxReportTitle Name="ReportTitle1" Height="60" Top="20" Width="718">
<TfrxMemoView Name="Memo1" Left="0" Top="0" Width="700" Height="30" Text="[BDMC]：[JBXX_GCSX_GCMC]"/>
<TfrxMemoView Name="Memo2" Left="0" Top="30" Width="700" Height="30" Text="项目经理：[&#60;JBXX_TB_XMJL&#62;]"/>
</TfrxReportTitle>
<TfrxMasterData Name="MasterData1" Height="20" Top="100" Width="718" DataSetName="Dataset">
<TfrxMemoView Name="Memo3" Left="0" Top="0" Width="700" Height="20" Text="[Dataset.&#34;项目名称&#34;] = [Dataset.&#34;内容&#34;]"/>
</TfrxMasterData></TfrxReportPage></TfrxReport>)");
    report->SetupReport(dir / "cover.fr3", nullptr, "枢纽工程", &project);
    TReportData data;
    report->SetReportVariables(data);
    ASSERT_EQ(data.variables.size(), 3u);
    EXPECT_EQ(data.variables[0], (std::pair<std::string, TReportValue>{"BDMC", std::string("枢纽工程")}));
    EXPECT_EQ(data.variables[1], (std::pair<std::string, TReportValue>{"JBXX_TB_XMJL", std::string("ABC")}));

    ASSERT_EQ(report->ExportToPDF(dir / "cover.pdf"), 1);
    ASSERT_EQ(std::system(("pdftotext -layout '" + (dir / "cover.pdf").string() + "' '" + (dir / "cover.txt").string() +
                           "'")
                              .c_str()),
              0);
    const std::string text = test::ReadFile(dir / "cover.txt");
    EXPECT_NE(text.find("枢纽工程：青龙河水库除险加固工程"), std::string::npos) << text;
    EXPECT_NE(text.find("项目经理：ABC"), std::string::npos) << text;
    EXPECT_NE(text.find("无引用号 = x"), std::string::npos) << text;

    report->SetupReport(dir / "missing.fr3", nullptr, "", &project);
    EXPECT_THROW(report->ExportToPDF(dir / "none.pdf"), EFr3Error);

    // RunReport by data-set name: numbered files; the messages of missing pieces.
    TProducedPdfs produced;
    produced.folder = dir / "PDF";
    TScriptedPrompt prompt;
    for (int i = 1; i <= 2; ++i) {
        const auto pdf = RunReport(produced, prompt, nullptr, &project, "jbxx", dir / "cover.fr3", 0, TReportMode::Pdf, "");
        ASSERT_TRUE(pdf);
        EXPECT_EQ(pdf->filename().string(), std::to_string(i) + ".pdf");
        EXPECT_TRUE(fs::exists(*pdf));
    }
    EXPECT_EQ(produced.count, 2);
    EXPECT_FALSE(RunReport(produced, prompt, nullptr, &project, "NOPE", dir / "表9 无.fr3", 0, TReportMode::Preview, ""));
    EXPECT_EQ(prompt.Shown().back().text, "表9 无.fr3报表数据集不存在！");
    EXPECT_FALSE(RunReport(produced, prompt, nullptr, &project, "JBXX", dir / "missing.fr3", 0, TReportMode::Pdf, ""));
    EXPECT_EQ(prompt.Shown().back().text, "当前预览的报表模板" + (dir / "missing.fr3").string() + "不存在！");
    const auto shown = prompt.Shown().size();
    EXPECT_FALSE(RunReport(produced, prompt, nullptr, &project, "JBXX", dir / "missing.fr3", 3, TReportMode::Pdf, ""));
    EXPECT_EQ(prompt.Shown().size(), shown); // in a batch: skipped silently
    EXPECT_EQ(produced.count, 2);
}

} // namespace
} // namespace kv
