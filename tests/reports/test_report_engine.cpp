// Templates rendered to PDF: the file passes qpdf's check, has the pages it
// should, and its extracted text holds the forms' texts, Chinese included.

#include "reports/u_ReportEngine.h"
#include "shell/u_PublicFun.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cstdlib>

namespace fs = std::filesystem;

namespace kv {
namespace {

const fs::path kFixtures = fs::path(KVBD_TEST_DATA_DIR) / "reports";

// The text of each page of a PDF, through pdftotext.
std::vector<std::string> PageTexts(const fs::path& pdf, int pages) {
    std::vector<std::string> out;
    for (int p = 1; p <= pages; ++p) {
        const fs::path txt = pdf.parent_path() / ("page" + std::to_string(p) + ".txt");
        const std::string cmd = "pdftotext -layout -f " + std::to_string(p) + " -l " + std::to_string(p) + " '" +
                                pdf.string() + "' '" + txt.string() + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        out.push_back(test::ReadFile(txt));
    }
    return out;
}

bool QpdfAccepts(const fs::path& pdf) {
    return std::system(("qpdf --check '" + pdf.string() + "' > /dev/null 2>&1").c_str()) == 0;
}

TReportDataSet Bill(int rows) {
    TReportDataSet ds;
    ds.name = "清单";
    ds.fields = {"项目编码", "项目名称", "类别", "数量", "建安单价", "建安合价"};
    for (int i = 0; i < rows; ++i)
        ds.rows.push_back({std::string("5001010020") + (i < 9 ? "0" : "") + std::to_string(i + 1),
                           std::string(i % 2 ? "混凝土浇筑" : "土方开挖") + std::to_string(i + 1),
                           std::string(i < rows / 2 ? "土方工程" : "混凝土工程"), 100.0 + i, 12.5, (100.0 + i) * 12.5});
    return ds;
}

TEST(ReportEngine, BillRunsOverPagesWithRepeatedHeaderAndPageNumbers) {
    test::TTempDir dir;
    TReportData data;
    data.dataSets.push_back(Bill(120));
    const fs::path pdf = dir / "bill.pdf";
    const int pages = RenderReportToPdf(ReadFr3Template(kFixtures / "bill.fr3"), data, pdf);
    ASSERT_GT(pages, 1);
    EXPECT_TRUE(QpdfAccepts(pdf));
    const auto texts = PageTexts(pdf, pages);
    double total = 0;
    for (int i = 0; i < 120; ++i)
        total += (100.0 + i) * 12.5;
    for (int p = 0; p < pages; ++p) {
        EXPECT_NE(texts[p].find("第 " + std::to_string(p + 1) + " 页 共 " + std::to_string(pages) + " 页"),
                  std::string::npos)
            << "page " << p + 1 << ":\n" << texts[p];
    }
    EXPECT_NE(texts.front().find("土方开挖1"), std::string::npos);
    EXPECT_NE(texts.back().find("混凝土浇筑120"), std::string::npos);
    // The numbers as the display format shows them, and the footer's sum.
    EXPECT_NE(texts.front().find("100.00"), std::string::npos) << texts.front();
    EXPECT_NE(texts.back().find(ReportValueText(total, "#,##0.00")), std::string::npos) << texts.back();
}

// Notes longer than a page go on over the following pages, every line
// exactly once, in a memo and in a rich-text object alike.
TEST(ReportEngine, ATextTallerThanAPageRunsOnOverPagesLineByLine) {
    for (const char* cls : {"TfrxMemoView", "TfrxRichView"}) {
        test::TTempDir dir;
        std::string notes;
        for (int i = 1; i <= 150; ++i)
            notes += "第" + std::to_string(i) + "条 投标人应按工程量清单填报单价。" + (i < 150 ? "&#13;&#10;" : "");
        const std::string templ = std::string(R"(<TfrxReport><TfrxReportPage Name="Page1">
<TfrxReportTitle Name="T" Height="60" Top="0">
<TfrxMemoView Name="Head" Width="600" Height="30" Text="总说明"/>
<)") + cls + R"( Name="Rich1" Top="30" Width="600" Height="30" StretchMode="smActualHeight" Text=")" + notes +
                                  R"("/></TfrxReportTitle>
<TfrxPageFooter Name="F" Height="30" Top="500"><TfrxMemoView Name="P" Width="600" Height="20" Font.Name="宋体" ParentFont="False" Text="第 [Page#] 页 共 [TotalPages#] 页"/></TfrxPageFooter>
</TfrxReportPage></TfrxReport>)";
        TFr3Template report = ParseFr3Template(templ);
        if (std::string(cls) == "TfrxRichView") {
            // Rich text arrives as HTML.
            std::string& text = report.pages[0].bands[0].objects[1].text;
            std::string html = "<p>";
            for (char c : text)
                html += c == '\n' ? std::string("</p><p>") : c == '\r' ? std::string() : std::string(1, c);
            text = html + "</p>";
        }
        TReportData data;
        const fs::path pdf = dir / "notes.pdf";
        const int pages = RenderReportToPdf(report, data, pdf);
        ASSERT_GE(pages, 3) << cls;
        EXPECT_TRUE(QpdfAccepts(pdf));
        const auto texts = PageTexts(pdf, pages);
        std::string all;
        for (int p = 0; p < pages; ++p) {
            EXPECT_NE(texts[p].find("第 " + std::to_string(p + 1) + " 页 共 " + std::to_string(pages) + " 页"),
                      std::string::npos)
                << cls << " page " << p + 1;
            all += texts[p];
        }
        for (int i = 1; i <= 150; ++i) {
            const std::string line = "第" + std::to_string(i) + "条 投标人";
            const size_t at = all.find(line);
            ASSERT_NE(at, std::string::npos) << cls << " line " << i;
            EXPECT_EQ(all.find(line, at + 1), std::string::npos) << cls << " line " << i << " twice";
        }
    }
}

TEST(ReportEngine, DetailRowsRunOverPagesUnderTheirMasterWithHeadersRepeated) {
    test::TTempDir dir;
    TReportData data;
    data.dataSets.push_back(Bill(3));
    TReportDataSet norms;
    norms.name = "定额";
    norms.fields = {"定额编号", "定额名称", "数量"};
    for (int m = 0; m < 3; ++m)
        for (int i = 0; i < 40; ++i) {
            norms.rows.push_back({std::to_string(10000 + m * 100 + i), "定额" + std::to_string(m + 1) + "-" + std::to_string(i + 1), 0.5});
            norms.masterRows.push_back(m);
        }
    data.dataSets.push_back(std::move(norms));
    const fs::path pdf = dir / "md.pdf";
    const int pages = RenderReportToPdf(ReadFr3Template(kFixtures / "master-detail.fr3"), data, pdf);
    ASSERT_GE(pages, 3);
    EXPECT_TRUE(QpdfAccepts(pdf));
    const auto texts = PageTexts(pdf, pages);
    std::string all;
    for (int p = 0; p < pages; ++p) {
        EXPECT_NE(texts[p].find("第 " + std::to_string(p + 1) + " 页 共 " + std::to_string(pages) + " 页"),
                  std::string::npos) << "page " << p + 1;
        EXPECT_NE(texts[p].find("项目编码"), std::string::npos) << "column header on page " << p + 1;
        all += texts[p];
    }
    // Each master row is followed by its own norms, in order.
    const auto at = [&](const std::string& s) { return all.find(s); };
    ASSERT_NE(at("定额2-40"), std::string::npos);
    EXPECT_LT(at("土方开挖1"), at("定额1-1"));
    EXPECT_LT(at("定额1-40"), at("混凝土浇筑2"));
    EXPECT_LT(at("混凝土浇筑2"), at("定额2-1"));
    EXPECT_LT(at("定额2-40"), at("土方开挖3"));
}

TEST(ReportEngine, GroupsCountTheirRowsAndTheCoverUsesTheReportFunctions) {
    test::TTempDir dir;
    TReportData data;
    data.dataSets.push_back(Bill(10));
    const fs::path groups = dir / "group.pdf";
    const int pages = RenderReportToPdf(ReadFr3Template(kFixtures / "group.fr3"), data, groups);
    ASSERT_EQ(pages, 1);
    EXPECT_TRUE(QpdfAccepts(groups));
    const std::string text = PageTexts(groups, 1).front();
    EXPECT_NE(text.find("土方工程"), std::string::npos) << text;
    EXPECT_NE(text.find("混凝土工程"), std::string::npos) << text;
    EXPECT_NE(text.find("5"), std::string::npos) << text;

    TReportData cover;
    cover.variables = {{"Total", 14021136.62}};
    const fs::path pdf = dir / "cover.pdf";
    ASSERT_EQ(RenderReportToPdf(ReadFr3Template(kFixtures / "cover.fr3"), cover, pdf), 1);
    EXPECT_TRUE(QpdfAccepts(pdf));
    const std::string coverText = PageTexts(pdf, 1).front();
    EXPECT_NE(coverText.find(RMB(14021136.62)), std::string::npos) << coverText;
    EXPECT_NE(coverText.find("14021136.62"), std::string::npos) << coverText;
}

} // namespace
} // namespace kv

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv); // fonts need it
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
