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

// Records what a report run asked of the windows.
class TScriptedReportHost : public IReportHost {
public:
    TScriptedPrompt prompt;
    bool maintenance = false;
    fs::path programFolder;
    std::vector<std::string> events;
    std::vector<TFr3Template> seen; // the templates printed, designed or shown

    IUserPrompt& Prompt() override { return prompt; }
    bool MaintenanceMode() override { return maintenance; }
    fs::path ProgramFolder() override { return programFolder; }
    std::string Notes(bool bid, bool asText) override {
        return std::string(bid ? "投标说明" : "招标说明") + (asText ? "：正文" : "<p><b>正文</b></p>");
    }
    void ShowPdf(const fs::path& pdf) override {
        events.push_back("show " + pdf.filename().string() + (fs::exists(pdf) ? "" : " (missing)"));
    }
    bool Print(TLoadedReport& report, bool askPrinter) override {
        events.push_back(askPrinter ? "print asking" : "print");
        seen.push_back(report.report);
        return true;
    }
    void Design(TLoadedReport& report, const fs::path& templatePath) override {
        events.push_back("design " + templatePath.filename().string());
        seen.push_back(report.report);
    }
};

TEST(ReportRegistry, EntriesInOrderAndUnwrittenReportsSaySo) {
    TReportFactory& f = ReportRegistry();
    ASSERT_EQ(f.ReportCount(), 31);
    EXPECT_EQ(f.ReportEntry(0).name, "PARENT");
    EXPECT_EQ(f.ReportEntry(1).name, "JBXX");
    EXPECT_EQ(f.ReportEntry(30).name, "GCZJFB_GBZ");
    EXPECT_EQ(f.ReportEntry(1).description, "工程信息数据集");
    EXPECT_NE(dynamic_cast<TJBXXReport*>(f.CreateReport("JBXXEX").get()), nullptr);
    for (const char* name : {"jbxx", "NOPE"}) {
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
    TScriptedReportHost host;
    TScriptedPrompt& prompt = host.prompt;
    for (int i = 1; i <= 2; ++i) {
        const auto pdf = RunReport(produced, host, nullptr, &project, "jbxx", dir / "cover.fr3", 0, TReportMode::Pdf, "");
        ASSERT_TRUE(pdf);
        EXPECT_EQ(pdf->filename().string(), std::to_string(i) + ".pdf");
        EXPECT_TRUE(fs::exists(*pdf));
    }
    EXPECT_EQ(produced.count, 2);
    EXPECT_FALSE(RunReport(produced, host, nullptr, &project, "NOPE", dir / "表9 无.fr3", 0, TReportMode::Preview, ""));
    EXPECT_EQ(prompt.Shown().back().text, "表9 无.fr3报表数据集不存在！");
    EXPECT_FALSE(RunReport(produced, host, nullptr, &project, "JBXX", dir / "missing.fr3", 0, TReportMode::Pdf, ""));
    EXPECT_EQ(prompt.Shown().back().text, "当前预览的报表模板" + (dir / "missing.fr3").string() + "不存在！");
    const auto shown = prompt.Shown().size();
    EXPECT_FALSE(RunReport(produced, host, nullptr, &project, "JBXX", dir / "missing.fr3", 3, TReportMode::Pdf, ""));
    EXPECT_FALSE(RunReport(produced, host, nullptr, &project, "JBXX", dir / "missing.fr3", 2, TReportMode::PdfPrinter, ""));
    EXPECT_EQ(prompt.Shown().size(), shown); // in a batch: skipped silently
    EXPECT_EQ(produced.count, 2);
    EXPECT_FALSE(RunReport(produced, host, nullptr, &project, "JBXX", dir / "missing.fr3", 1, TReportMode::Print, ""));
    EXPECT_EQ(prompt.Shown().back().text, "当前打印的报表模板" + (dir / "missing.fr3").string() + "不存在！");
    EXPECT_TRUE(host.events.empty());
}

TEST(ReportBase, DataSetOfATemplateByItsRpmOrItsTitle) {
    test::TTempDir dir;
    test::WriteFile(dir / "表3-1 封面.rpm", "[DataSet]\r\nToken= jbxx \r\n");
    EXPECT_EQ(ReportToken(dir / "表3-1 封面.fr3"), "jbxx");
    EXPECT_EQ(ReportToken(dir / "表3-9 无.fr3"), "");
    for (const auto& [name, bid, dataSet] :
         {std::tuple{"表3-2 投标总价", true, "JBXX"}, std::tuple{"表3-5 措施项目清单计价表", true, "CSXM"},
          std::tuple{"表2-3 总说明", false, "JBXXEX"}, std::tuple{"表2-3 总说明", true, ""},
          std::tuple{"表2-9 招标人提供施工设施表", false, "RCJ_JGJX"}, std::tuple{"封面", true, ""},
          std::tuple{"表3-1 自编表", true, ""}})
        EXPECT_EQ(ReportDataSetOfTitle(name, bid), dataSet) << name;
}

TEST(ReportBase, ModesPreviewPrintAndDesignThroughTheWindows) {
    test::TTempDir dir;
    TKVXmlDataBase project(dir / "ATemp.xml");
    test::WriteFile(dir / "t.fr3", R"(<TfrxReport><TfrxReportPage Name="Page1">
<TfrxReportTitle Name="T" Height="40" Top="0"><TfrxMemoView Name="M" Width="300" Height="20" Text="标题"/></TfrxReportTitle>
</TfrxReportPage></TfrxReport>)");
    TProducedPdfs produced;
    produced.folder = dir / "PDF";
    TScriptedReportHost host;
    // Preview: the next numbered file, shown, then deleted.
    EXPECT_FALSE(RunReport(produced, host, nullptr, &project, "JBXX", dir / "t.fr3", 0, TReportMode::Preview, ""));
    EXPECT_FALSE(RunReport(produced, host, nullptr, &project, "JBXX", dir / "new.fr3", 0, TReportMode::Preview, ""));
    // Printing asks for the printer only with a count of 0 or less.
    RunReport(produced, host, nullptr, &project, "JBXX", dir / "t.fr3", 0, TReportMode::Print, "");
    RunReport(produced, host, nullptr, &project, "JBXX", dir / "t.fr3", 3, TReportMode::Print, "");
    host.maintenance = true;
    RunReport(produced, host, nullptr, &project, "JBXX", dir / "t.fr3", 0, TReportMode::Pdf, "");
    RunReport(produced, host, nullptr, &project, "JBXX", dir / "new.fr3", 0, TReportMode::Print, "");
    EXPECT_EQ(host.events, (std::vector<std::string>{"show 1.pdf", "show 2.pdf", "print asking", "print",
                                                      "design t.fr3", "design new.fr3"}));
    EXPECT_FALSE(fs::exists(dir / "PDF" / "1.pdf"));
    EXPECT_FALSE(fs::exists(dir / "PDF" / "2.pdf"));
    EXPECT_TRUE(host.prompt.Shown().empty());
    // A missing template is designed as an empty A4 report.
    ASSERT_EQ(host.seen.back().pages.size(), 1u);
    EXPECT_EQ(host.seen.back().pages[0].paperWidth, 210);
}

TEST(ReportBase, NotesGoIntoRich1OfTheTwoNotesTemplatesOnly) {
    test::TTempDir dir;
    TKVXmlDataBase project(dir / "ATemp.xml");
    fs::create_directories(dir / "招标报表");
    const std::string withMemo = R"(<TfrxReport><TfrxReportPage Name="Page1">
<TfrxReportTitle Name="T" Height="40" Top="0"><TfrxMemoView Name="Rich1" Width="300" Height="20" Text="x"/></TfrxReportTitle>
</TfrxReportPage></TfrxReport>)";
    std::string withRich = withMemo;
    withRich.replace(withRich.find("TfrxMemoView"), 12, "TfrxRichView");
    test::WriteFile(dir / "招标报表" / "表2-2 填表说明.fr3", withMemo);
    test::WriteFile(dir / "招标报表" / "表2-3 总说明.fr3", withRich);
    test::WriteFile(dir / "招标报表" / "表2-4 其他.fr3", withMemo);
    TProducedPdfs produced;
    produced.folder = dir / "PDF";
    TScriptedReportHost host;
    host.programFolder = dir.path();
    for (const char* name : {"表2-2 填表说明.fr3", "表2-3 总说明.fr3", "表2-4 其他.fr3"})
        RunReport(produced, host, nullptr, &project, "jbxxex", dir / "招标报表" / name, 1, TReportMode::Print, "");
    ASSERT_EQ(host.seen.size(), 3u);
    auto rich1 = [](const TFr3Template& t) { return t.pages[0].bands[0].objects[0].text; };
    EXPECT_EQ(rich1(host.seen[0]), "投标说明：正文\r\n");
    EXPECT_EQ(rich1(host.seen[1]), "招标说明<p><b>正文</b></p>");
    EXPECT_EQ(rich1(host.seen[2]), "x");
    // The notes make no files and nothing in the PDF modes.
    for (TReportMode mode : {TReportMode::Pdf, TReportMode::PdfPrinter})
        EXPECT_FALSE(RunReport(produced, host, nullptr, &project, "JBXXEX", dir / "招标报表" / "表2-2 填表说明.fr3",
                               0, mode, ""));
    EXPECT_EQ(host.events.size(), 3u);
    EXPECT_EQ(produced.count, 0);
}

TEST(ReportBase, Picture1And2GetAWhitePictureOfThePageSize) {
    test::TTempDir dir;
    TKVXmlDataBase project(dir / "ATemp.xml");
    test::WriteFile(dir / "p.fr3", R"(<TfrxReport><TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297">
<TfrxReportTitle Name="T" Height="200" Top="0">
<TfrxPictureView Name="Picture1" Width="100" Height="100"/>
<TfrxPictureView Name="Picture3" Left="100" Width="100" Height="100"/>
</TfrxReportTitle></TfrxReportPage></TfrxReport>)");
    auto report = ReportRegistry().CreateReport("JBXX");
    report->SetupReport(dir / "p.fr3", nullptr, "", &project);
    const TLoadedReport loaded = report->LoadReport();
    const auto& objects = loaded.report.pages[0].bands[0].objects;
    const QImage white = DecodeFr3Picture(objects[0].pictureData);
    ASSERT_FALSE(white.isNull());
    EXPECT_EQ(white.width(), static_cast<int>(210 * kFr3PixelsPerMm));
    EXPECT_EQ(white.height(), static_cast<int>(297 * kFr3PixelsPerMm));
    EXPECT_EQ(white.pixelColor(white.width() / 2, white.height() / 2).lightness(), 255);
    EXPECT_TRUE(objects[1].pictureData.empty());
    // The picture is painted into the PDF.
    ASSERT_EQ(report->ExportToPDF(dir / "p.pdf"), 1);
    ASSERT_EQ(std::system(("pdfimages -list '" + (dir / "p.pdf").string() + "' > '" + (dir / "img.txt").string() + "'")
                              .c_str()),
              0);
    EXPECT_NE(test::ReadFile(dir / "img.txt").find("image"), std::string::npos);
}

} // namespace
} // namespace kv
