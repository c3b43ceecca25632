// Templates rendered to PDF: the file passes qpdf's check, has the pages it
// should, and its extracted text holds the forms' texts, Chinese included.

#include "reports/u_ReportBase.h"
#include "reports/u_ReportEngine.h"
#include "reports/u_ReportRtf.h"
#include "core/u_PublicFun.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string_view>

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
<TfrxReportTitle Name="T" Height="60" Top="0" Stretched="True">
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


// ---- the faults of real forms, one small template each ----------------------

TReportDataSet Set(std::string name, std::vector<std::string> fields, std::vector<std::vector<TReportValue>> rows,
                   std::vector<int> masterRows = {}) {
    TReportDataSet ds;
    ds.name = std::move(name);
    ds.fields = std::move(fields);
    ds.rows = std::move(rows);
    ds.masterRows = std::move(masterRows);
    return ds;
}

// Two bill items, their norms (two and three) and the materials of the norms.
TReportData BillNormsMaterials() {
    TReportData data;
    data.dataSets.push_back(Set("清单", {"项目名称", "合价"}, {{std::string("土方开挖"), 100.0}, {std::string("混凝土"), 200.0}}));
    data.dataSets.push_back(Set("定额", {"定额名称", "合价"},
                                {{std::string("定额甲"), 10.0},
                                 {std::string("定额乙"), 20.0},
                                 {std::string("定额丙"), 1.0},
                                 {std::string("定额丁"), 2.0},
                                 {std::string("定额戊"), 3.0}},
                                {0, 0, 1, 1, 1}));
    data.dataSets.push_back(Set("材料", {"名称"},
                                {{std::string("水泥")}, {std::string("砂")}, {std::string("钢筋")}, {std::string("碎石")}},
                                {0, 0, 1, 4}));
    return data;
}

// The text of every page, joined.
std::string RenderText(const fs::path& dir, const TFr3Template& report, TReportData data, int* pageCount = nullptr) {
    const fs::path pdf = dir / "out.pdf";
    const int pages = RenderReportToPdf(report, data, pdf);
    EXPECT_TRUE(QpdfAccepts(pdf));
    if (pageCount)
        *pageCount = pages;
    std::string all;
    for (const std::string& page : PageTexts(pdf, pages))
        all += page + "\f";
    return all;
}

// The first page at 96 dpi: one image pixel a template pixel.
QImage PageImage(const fs::path& pdf) {
    const fs::path png = pdf.parent_path() / "page";
    const std::string cmd =
        "pdftoppm -r 96 -png -f 1 -l 1 -singlefile '" + pdf.string() + "' '" + png.string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return QImage(QString::fromStdString(png.string() + ".png"));
}

// Each text after the one before it.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& parts) {
    size_t at = 0;
    for (const std::string& part : parts) {
        const size_t found = text.find(part, at);
        ASSERT_NE(found, std::string::npos) << "“" << part << "” missing after offset " << at << " in:\n" << text;
        at = found + part.size();
    }
}

TEST(ReportEngine, FormsPrintTheFiguresTheirTemplatesAskFor) {
    struct TCase {
        const char* what;
        const char* fixture;
        std::function<TReportData()> data;
        std::vector<std::string> inOrder;
        std::vector<std::string> absent;
    };
    const auto bill = [](std::vector<std::string> fields, std::vector<std::vector<TReportValue>> rows) {
        return [fields, rows] {
            TReportData data;
            data.dataSets.push_back(Set("清单", fields, rows));
            return data;
        };
    };
    const TCase cases[] = {
        {"master and detail footers with their totals", "footers.fr3", BillNormsMaterials,
         {"土方开挖", "100.00", "定额甲", "定额乙", "定额小计 30.00", "混凝土", "200.00", "定额戊", "定额小计 6.00",
          "清单合计 300.00", "共 2 项"},
         {}},
        {"[Line] counts the rows of its own band", "footers.fr3", BillNormsMaterials,
         {"1", "土方开挖", "(1)", "定额甲", "(2)", "定额乙", "2", "混凝土", "(1)", "定额丙", "(2)", "(3)", "定额戊"},
         {"(4)", "(5)"}},
        {"three levels: master, detail, sub-detail", "subdetail.fr3", BillNormsMaterials,
         {"清单1 土方开挖", "定额1 定额甲", "材料1 水泥", "材料2 砂", "定额2 定额乙", "材料1 钢筋", "清单2 混凝土",
          "定额1 定额丙", "定额2 定额丁", "定额3 定额戊", "材料1 碎石"},
         {}},
        {"two-level groups count their own rows", "groups.fr3",
         bill({"分部", "分项", "项目名称"}, {{std::string("甲"), std::string("a1"), std::string("r1")},
                                              {std::string("甲"), std::string("a1"), std::string("r2")},
                                              {std::string("甲"), std::string("a2"), std::string("r3")},
                                              {std::string("甲"), std::string("a2"), std::string("r4")},
                                              {std::string("甲"), std::string("a2"), std::string("r5")},
                                              {std::string("乙"), std::string("b1"), std::string("r6")}}),
         {"分部 甲", "分项 a1", "1/1 r1", "2/2 r2", "分项a1共2项", "分项 a2", "1/3 r3", "3/5 r5", "分项a2共3项",
          "分部甲共5项", "分部 乙", "分项 b1", "1/6 r6", "分项b1共1项", "分部乙共1项", "总计6项"},
         {}},
        {"display formats in any memo, hidden zeros, dates, RMB2 of nothing", "formats.fr3",
         bill({"合价", "单价", "数量", "日期", "备注"},
              {{1234567.5, 0.0, 12.5, std::string("2026-12-14"), std::string()}}),
         {"合价：1,234,567.50元", "单价：元，数量：12.50", "编制日期：2026年12月14日", "大写：；止"},
         {}},
        {"fields of the first row in the title and page header", "first-row.fr3",
         bill({"工程名称", "项目名称"}, {{std::string("某水库"), std::string("土方开挖")},
                                         {std::string("某水库"), std::string("混凝土")}}),
         {"工程：某水库", "首行：土方开挖", "行：土方开挖", "行：混凝土"},
         {}},
        {"literal text and brackets that are no expression print as written", "literal.fr3",
         [] { return TReportData{}; },
         {"依据水总[2014]429号[见附件][注 1]第[Page#]页", "说明[注 1]见[见附件]，第1页[1 +]"},
         {}},
        {"text longer than its memo: clipped, or stretched when band and memo stretch", "long-text.fr3",
         [] {
             TReportData data;
             data.variables = {{"Total", 123456789012345.67}};
             return data;
         },
         {"第一行照印", "一二", "甲行", "乙行", "丙行", "其后"},
         {"第二行截去"}},
        {"objects below a grown text move down as their ShiftMode says", "shift.fr3", [] { return TReportData{}; },
         {"一行", "不动", "四行", "旁侧", "避让", "随动", "其后"},
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::TTempDir dir;
        const std::string text = RenderText(dir.path(), ReadFr3Template(kFixtures / c.fixture), c.data());
        ExpectInOrder(text, c.inOrder);
        for (const std::string& no : c.absent)
            EXPECT_EQ(text.find(no), std::string::npos) << "“" << no << "” in:\n" << text;
        if (std::string(c.fixture) == "long-text.fr3") {
            // A 17-digit bill total in a narrow stretched cell: every digit, over two lines.
            std::string digits;
            std::copy_if(text.begin(), text.end(), std::back_inserter(digits),
                         [](char ch) { return (ch >= '0' && ch <= '9') || ch == ',' || ch == '.'; });
            EXPECT_NE(digits.find("123,456,789,012,345.67"), std::string::npos) << text;
            // Without word wrap a line is cut at the memo's right edge (x 370).
            const QImage page = PageImage(dir.path() / "out.pdf");
            const double x0 = 10 * kFr3PixelsPerMm, y0 = 10 * kFr3PixelsPerMm;
            int inside = 0, outside = 0;
            for (int y = 0; y < 20; ++y)
                for (int x = 320; x < 480; ++x)
                    if (page.pixelColor(static_cast<int>(x0 + x), static_cast<int>(y0 + y)).lightness() < 128)
                        ++(x < 370 ? inside : outside);
            EXPECT_GT(inside, 20);
            EXPECT_EQ(outside, 0);
        }
    }
}

// 本页小计: the rows printed on that page, not a running total, and not the
// row that went on to the next page.
TEST(ReportEngine, PageFooterTotalsTheRowsOfItsPage) {
    test::TTempDir dir;
    TReportData data;
    std::vector<std::vector<TReportValue>> rows;
    for (int i = 1; i <= 90; ++i) {
        char code[8];
        std::snprintf(code, sizeof code, "R%03d", i);
        rows.push_back({std::string(code), static_cast<double>(i)});
    }
    data.dataSets.push_back(Set("清单", {"项目编码", "合价"}, rows));
    const fs::path pdf = dir / "subtotal.pdf";
    const int pages = RenderReportToPdf(ReadFr3Template(kFixtures / "page-subtotal.fr3"), data, pdf);
    ASSERT_GE(pages, 3);
    int seen = 0;
    const auto texts = PageTexts(pdf, pages);
    for (int p = 0; p < pages; ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        double sum = 0;
        for (size_t at = texts[p].find('R'); at != std::string::npos; at = texts[p].find('R', at + 1)) {
            sum += std::stoi(texts[p].substr(at + 1, 3));
            ++seen;
        }
        std::ostringstream expected;
        expected << "本页小计" << sum;
        EXPECT_NE(texts[p].find(expected.str()), std::string::npos) << texts[p];
        EXPECT_NE(texts[p].find("第" + std::to_string(p + 1) + "页"), std::string::npos);
    }
    EXPECT_EQ(seen, 90);
    EXPECT_NE(texts.back().find("合计4095"), std::string::npos);
}

// The notes of the notes forms are the user's text: never evaluated.
TEST(ReportEngine, NotesPrintVerbatim) {
    test::TTempDir dir;
    const fs::path forms = fs::path(KVBD_TEST_SAMPLES_DIR).parent_path() / "program" / "招标报表";
    TFr3Template report = ReadFr3Template(forms / "表2-2 填表说明.fr3");
    ASSERT_TRUE(PutNotes(report, "一、按水总[2014]429号文执行。\r\n二、[见附件]\r\n三、[注 1]", ""));
    const std::string text = RenderText(dir.path(), report, TReportData{});
    ExpectInOrder(text, {"填表须知", "一、按水总[2014]429号文执行。", "二、[见附件]", "三、[注 1]"});
}


TFr3Band& BandNamed(TFr3Template& t, std::string_view name) {
    for (TFr3Page& p : t.pages)
        for (TFr3Band& b : p.bands)
            if (b.name == name)
                return b;
    throw std::runtime_error("no band " + std::string(name));
}

// A title whose rich text is designed taller than the room under the page
// header starts on page 1 and runs on line by line; the blank rest of its
// design height takes no page of its own. The page header prints at most
// once on each page, above the title's rest on the next ones.
TEST(ReportEngine, ATitleTallerThanTheRoomStartsOnTheFirstPage) {
    for (const char* titleFirst : {"True", "False"})
        for (const int lines : {150, 0}) {
            const std::string what = std::string("TitleBeforeHeader=") + titleFirst + ", " +
                                     std::to_string(lines) + " lines";
            test::TTempDir dir;
            TFr3Template report = ParseFr3Template(
                std::string(R"(<TfrxReport><TfrxReportPage Name="Page1" TitleBeforeHeader=")") +
                titleFirst + R"(">
<TfrxPageHeader Name="H" Height="30" Top="0"><TfrxMemoView Name="HM" Width="600" Height="20" Text="页眉"/></TfrxPageHeader>
<TfrxReportTitle Name="T" Height="1000" Top="40" Stretched="True">
<TfrxMemoView Name="Head" Width="600" Height="30" Text="总说明"/>
<TfrxRichView Name="Rich1" Top="40" Width="600" Height="980" StretchMode="smActualHeight"/></TfrxReportTitle>
<TfrxPageFooter Name="F" Height="30" Top="1100"><TfrxMemoView Name="P" Width="600" Height="20" Text="第 [Page#] 页 共 [TotalPages#] 页"/></TfrxPageFooter>
</TfrxReportPage></TfrxReport>)");
            std::string html;
            for (int i = 1; i <= lines; ++i)
                html += "<p>第" + std::to_string(i) + "条 投标人应按工程量清单填报单价。</p>";
            BandNamed(report, "T").objects[1].text = html;
            TReportData data;
            const fs::path pdf = dir / "notes.pdf";
            const int pages = RenderReportToPdf(report, data, pdf);
            ASSERT_GE(pages, 1) << what;
            const auto texts = PageTexts(pdf, pages);
            EXPECT_NE(texts[0].find("总说明"), std::string::npos) << what << ":\n" << texts[0];
            std::string all;
            for (int p = 0; p < pages; ++p) {
                // A title first that fills page 1 leaves no room for the header there.
                const size_t header = texts[p].find("页眉");
                if (p > 0 || std::string_view(titleFirst) == "False") {
                    EXPECT_NE(header, std::string::npos) << what << " page " << p + 1;
                }
                EXPECT_TRUE(header == std::string::npos ||
                            texts[p].find("页眉", header + 1) == std::string::npos)
                    << what << " page " << p + 1;
                if (lines > 0) {
                    EXPECT_NE(texts[p].find("条 投标人"), std::string::npos)
                        << what << " page " << p + 1 << ":\n"
                        << texts[p];
                }
                all += texts[p];
            }
            if (lines == 0) {
                EXPECT_EQ(pages, 1) << what;
                continue;
            }
            EXPECT_GE(pages, 3) << what;
            EXPECT_NE(texts[0].find("第1条 投标人"), std::string::npos) << what << ":\n"
                                                                        << texts[0];
            for (int i = 1; i <= lines; ++i) {
                const std::string line = "第" + std::to_string(i) + "条 投标人";
                const size_t at = all.find(line);
                ASSERT_NE(at, std::string::npos) << what << " line " << i;
                EXPECT_EQ(all.find(line, at + 1), std::string::npos)
                    << what << " line " << i << " twice";
            }
        }
}

// Page breaks as the bands ask: a group on each page, a group, a band and
// its child, the last row and the footer kept together, page header and
// footer left off the first or last page, a child of a hidden band.
TEST(ReportEngine, PagesBreakAsTheBandsAsk) {
    struct TCase {
        const char* what;
        std::function<void(TFr3Template&)> set;
        std::vector<std::vector<std::string>> pages; // what each page shows, in order
        std::vector<std::vector<std::string>> absent; // what it does not
    };
    const auto title = [](double height, std::function<void(TFr3Template&)> more = {}) {
        return [height, more](TFr3Template& t) {
            BandNamed(t, "ReportTitle1").height = height;
            if (more)
                more(t);
        };
    };
    const TCase cases[] = {
        {"StartNewPage: each group on its own page",
         title(20, [](TFr3Template& t) { BandNamed(t, "GroupHeader1").startNewPage = true; }),
         {{"标题", "页眉1", "栏头", "表头", "组A起", "行a1", "附a1", "行a2", "组A计2", "栏尾", "页脚1 本页2行"},
          {"页眉2", "栏头", "组B起", "行b1", "行b2", "组B计2", "栏尾", "页脚2 本页2行"},
          {"页眉3", "栏头", "组C起", "行c1", "行c2", "组C计2", "合计6", "栏尾", "页脚3 本页2行"}},
         {{"组B"}, {"组A", "组C", "表头"}, {"组B"}}},
        {"KeepTogether: a group that does not fit goes to the next page whole",
         title(700, [](TFr3Template& t) { BandNamed(t, "GroupHeader1").keepTogether = true; }),
         {{"组A计2", "页脚1 本页2行"}, {"组B起", "行b1", "附b1", "行b2", "附b2", "组B计2"}},
         {{"组B"}, {}}},
        {"KeepChild: a band and its child stay together",
         title(670, [](TFr3Template& t) { BandNamed(t, "MasterData1").keepChild = true; }),
         {{"行b1", "附b1", "页脚1 本页3行"}, {"行b2", "附b2", "组B计2"}},
         {{"行b2"}, {}}},
        {"KeepFooter: the footer takes the last row with it",
         title(480, [](TFr3Template& t) { BandNamed(t, "MasterData1").keepFooter = true; }),
         {{"行c1", "附c1", "页脚1 本页5行"}, {"行c2", "附c2", "组C计2", "合计6", "页脚2 本页1行"}},
         {{"行c2", "合计"}, {}}},
        {"KeepHeader: the header goes with the first row",
         title(940, [](TFr3Template& t) { BandNamed(t, "MasterData1").keepHeader = true; }),
         {{"标题", "页脚1 本页0行"}, {"表头", "组A起", "行a1"}},
         {{"表头"}, {}}},
        {"FooterAfterEach: the footer after every row",
         title(20, [](TFr3Template& t) { BandNamed(t, "MasterData1").footerAfterEach = true; }),
         {{"行a1", "附a1", "合计1", "行a2", "附a2", "合计1", "组A计2", "行b1"}},
         {}},
        {"TitleBeforeHeader off: the page header comes first",
         title(20, [](TFr3Template& t) { t.pages[0].titleBeforeHeader = false; }),
         {{"页眉1", "标题", "栏头", "表头"}},
         {}},
        {"PrintOnFirstPage off: no page header on the first page",
         title(900, [](TFr3Template& t) { BandNamed(t, "PageHeader1").printOnFirstPage = false; }),
         {{"标题", "页脚1"}, {"页眉2", "页脚2"}},
         {{"页眉"}, {}}},
        {"PrintOnLastPage off: no page footer on the last page",
         title(900, [](TFr3Template& t) { BandNamed(t, "PageFooter1").printOnLastPage = false; }),
         {{"页眉1", "页脚1"}, {"页眉2", "合计6"}},
         {{}, {"页脚"}}},
        {"a hidden band's child prints when it says so",
         title(20, [](TFr3Template& t) {
             BandNamed(t, "MasterData1").visible = false;
             BandNamed(t, "MasterData1").printChildIfInvisible = true;
         }),
         {{"附a1", "附a2", "组A计2", "附c2", "合计6"}},
         {{"行a", "行b", "行c"}}},
    };
    TReportData data;
    data.dataSets.push_back(Set("清单", {"组", "项目名称"},
                                {{std::string("A"), std::string("a1")}, {std::string("A"), std::string("a2")},
                                 {std::string("B"), std::string("b1")}, {std::string("B"), std::string("b2")},
                                 {std::string("C"), std::string("c1")}, {std::string("C"), std::string("c2")}}));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::TTempDir dir;
        TFr3Template report = ReadFr3Template(kFixtures / "paging.fr3");
        c.set(report);
        TReportData copy = data;
        const fs::path pdf = dir / "paging.pdf";
        const int pages = RenderReportToPdf(report, copy, pdf);
        ASSERT_EQ(pages, static_cast<int>(c.pages.size()));
        const auto texts = PageTexts(pdf, pages);
        for (int p = 0; p < pages; ++p) {
            SCOPED_TRACE("page " + std::to_string(p + 1));
            ExpectInOrder(texts[p], c.pages[p]);
            EXPECT_NE(texts[p].find("水印"), std::string::npos); // the overlay, on every page
            if (static_cast<size_t>(p) < c.absent.size()) {
                for (const std::string& no : c.absent[p])
                    EXPECT_EQ(texts[p].find(no), std::string::npos) << "“" << no << "” in:\n" << texts[p];
            }
        }
    }
}

TEST(ReportEngine, MastersWithoutDetailRowsPrintOnlyWhenAsked) {
    for (const bool print : {false, true}) {
        SCOPED_TRACE(print ? "PrintIfDetailEmpty" : "default");
        test::TTempDir dir;
        TFr3Template report = ReadFr3Template(kFixtures / "subdetail.fr3");
        BandNamed(report, "DetailData1").printIfDetailEmpty = print;
        const std::string text = RenderText(dir.path(), report, BillNormsMaterials());
        ExpectInOrder(text, {"定额1 定额甲", "材料1 水泥", "定额2 定额乙", "材料1 钢筋"});
        // 定额丙 and 定额丁 have no materials.
        EXPECT_EQ(text.find("定额丙") != std::string::npos, print) << text;
        EXPECT_EQ(text.find("定额丁") != std::string::npos, print) << text;
        EXPECT_NE(text.find("定额戊"), std::string::npos) << text;
    }
}

// A data band's Filter: the rows printed, [Line] and the footer's count are
// those for which it holds; a table left without rows keeps its column
// heads; a filter that cannot be evaluated is logged and hides nothing.
TEST(ReportEngine, DataBandFilterPrintsOnlyTheRowsItHolds) {
    const char* const templ = R"(<TfrxReport><TfrxReportPage Name="Page1" Font.Name="宋体" Font.Height="-13">
<TfrxPageHeader Name="PageHeader1" Top="0" Height="20"><TfrxMemoView Name="T" Width="600" Height="20" Text="评审表"/></TfrxPageHeader>
<TfrxHeader Name="Header1" Top="40" Height="20"><TfrxMemoView Name="H" Width="600" Height="20" Text="序号 名称 表头"/></TfrxHeader>
<TfrxMasterData Name="MasterData1" Top="80" Height="20" DataSetName="清单" Filter="&#60;清单.&#34;评审&#34;&#62;"><TfrxMemoView Name="M" Width="600" Height="20" Text="行[Line] [清单.&#34;项目名称&#34;]"/></TfrxMasterData>
<TfrxFooter Name="Footer1" Top="120" Height="20"><TfrxMemoView Name="F" Width="600" Height="20" Text="共[COUNT(MasterData1)]项"/></TfrxFooter>
</TfrxReportPage></TfrxReport>)";
    struct TCase {
        const char* filter;
        std::vector<std::string> shown;
        std::vector<std::string> absent;
        bool logged = false;
    };
    const TCase cases[] = {
        {"", {"序号 名称 表头", "行1 土方开挖", "行2 混凝土", "行3 钢筋", "共3项"}, {}},
        {"<清单.\"评审\">", {"序号 名称 表头", "行1 土方开挖", "行2 钢筋", "共2项"}, {"混凝土"}},
        {"<清单.\"评审\"> and (<清单.\"类别\"> = '清')", {"行1 土方开挖", "共1项"}, {"混凝土", "钢筋"}},
        {"<清单.\"类别\"> = '费'", {"评审表", "序号 名称 表头"}, {"行1", "共"}},
        {"<清单.\"项目名称\">", {"行1 土方开挖", "行2 混凝土", "行3 钢筋", "共3项"}, {}, true},
    };
    TReportData data;
    data.dataSets.push_back(Set("清单", {"项目名称", "评审", "类别"},
                                {{std::string("土方开挖"), true, std::string("清")},
                                 {std::string("混凝土"), false, std::string("清")},
                                 {std::string("钢筋"), true, std::string("部")}}));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.filter);
        test::TTempDir dir;
        TFr3Template report = ParseFr3Template(templ);
        BandNamed(report, "MasterData1").filter = c.filter;
        std::vector<std::string> log;
        TReportData copy = data;
        copy.log = [&log](const std::string& message) { log.push_back(message); };
        const std::string text = RenderText(dir.path(), report, copy);
        ExpectInOrder(text, c.shown);
        for (const std::string& no : c.absent)
            EXPECT_EQ(text.find(no), std::string::npos) << "“" << no << "” in:\n" << text;
        const bool logged = std::any_of(log.begin(), log.end(), [](const std::string& m) {
            return m.find("MasterData1 的筛选条件") != std::string::npos;
        });
        EXPECT_EQ(logged, c.logged);
    }
    // The attribute is read from the file and written back with the template.
    const TFr3Template read = ParseFr3Template(templ);
    EXPECT_EQ(read.pages[0].bands[2].filter, "<清单.\"评审\">");
    TFr3Template edited = read;
    BandNamed(edited, "MasterData1").filter = "<清单.\"类别\"> = '清'";
    EXPECT_EQ(ParseFr3Template(Fr3TemplateText(edited)).pages[0].bands[2].filter, "<清单.\"类别\"> = '清'");
}

// A detail's filter sees its master row, and a master whose detail rows
// are all filtered out counts as one without details.
TEST(ReportEngine, DetailFilterReadsTheMasterRowAndEmptiesIt) {
    struct TCase {
        const char* filter;
        std::vector<std::string> shown;
        std::vector<std::string> absent;
    };
    const TCase cases[] = {
        {"<定额.\"合价\"> >= 10", {"清单1 土方开挖", "定额1 定额甲", "定额2 定额乙"}, {"混凝土", "定额丙"}},
        {"<清单.\"合价\"> > 150", {"清单1 混凝土", "定额1 定额丙", "定额3 定额戊", "材料1 碎石"}, {"土方开挖", "定额甲"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.filter);
        test::TTempDir dir;
        TFr3Template report = ReadFr3Template(kFixtures / "subdetail.fr3");
        BandNamed(report, "DetailData1").filter = c.filter;
        const std::string text = RenderText(dir.path(), report, BillNormsMaterials());
        ExpectInOrder(text, c.shown);
        for (const std::string& no : c.absent)
            EXPECT_EQ(text.find(no), std::string::npos) << "“" << no << "” in:\n" << text;
    }
}


TFr3Object& ObjectNamed(TFr3Template& t, std::string_view name) {
    for (TFr3Page& p : t.pages)
        for (TFr3Band& b : p.bands)
            for (TFr3Object& o : b.objects)
                if (o.name == name)
                    return o;
    throw std::runtime_error("no object " + std::string(name));
}

// Shapes by kind, a highlight by its condition, text turned a quarter, dashed
// and solid rules, pictures fitted in proportion or filling their frame,
// a rich view's RTF; what cannot be drawn is logged once.
TEST(ReportEngine, ObjectsLookAsTheirPropertiesSay) {
    test::TTempDir dir;
    TFr3Template report = ReadFr3Template(kFixtures / "looks.fr3");
    QImage red(20, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    for (const char* name : {"Fit", "Fill"})
        ObjectNamed(report, name).pictureData = EncodeFr3Picture(red);
    TReportData data;
    data.variables = {{"Big", 150.0}, {"Small", 50.0}};
    std::vector<std::string> log;
    data.log = [&log](const std::string& message) { log.push_back(message); };
    const fs::path pdf = dir / "looks.pdf";
    ASSERT_EQ(RenderReportToPdf(report, data, pdf), 1);
    const QImage page = PageImage(pdf);
    ASSERT_FALSE(page.isNull());
    const double x0 = 10 * kFr3PixelsPerMm, y0 = 10 * kFr3PixelsPerMm;
    const auto at = [&](double x, double y) { return page.pixelColor(static_cast<int>(x0 + x), static_cast<int>(y0 + y)); };
    const auto near = [](QColor c, int r, int g, int b) {
        return std::abs(c.red() - r) < 60 && std::abs(c.green() - g) < 60 && std::abs(c.blue() - b) < 60;
    };
    const struct {
        const char* what;
        double x, y;
        int r, g, b;
    } probes[] = {
        {"inside the ellipse", 50, 30, 255, 0, 0},       {"outside the ellipse, in its corner", 4, 4, 255, 255, 255},
        {"the rectangle's corner", 124, 4, 0, 0, 255},   {"highlight: the condition holds", 3, 83, 0, 255, 0},
        {"no highlight: it does not", 123, 83, 255, 255, 255}, {"picture in proportion, centred", 50, 450, 255, 0, 0},
        {"above the centred picture", 50, 405, 255, 255, 255}, {"picture filling its frame", 170, 405, 255, 0, 0},
    };
    for (const auto& p : probes) {
        const QColor c = at(p.x, p.y);
        EXPECT_TRUE(near(c, p.r, p.g, p.b)) << p.what << ": " << c.name().toStdString();
    }
    // The turned text's ink is much taller than wide.
    int minX = 1 << 20, maxX = -1, minY = 1 << 20, maxY = -1;
    for (int y = 130; y < 330; ++y)
        for (int x = 0; x < 30; ++x)
            if (at(x, y).lightness() < 128) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    ASSERT_GE(maxX, 0);
    EXPECT_GT(maxY - minY, 4 * (maxX - minX)) << minX << "," << minY << " " << maxX << "," << maxY;
    // Runs of ink along each rule.
    const auto runs = [&](double y) {
        int count = 0;
        bool ink = false;
        for (int x = 0; x < 400; ++x) {
            const bool dark = at(x, y).lightness() < 128;
            count += dark && !ink;
            ink = dark;
        }
        return count;
    };
    EXPECT_GE(runs(360), 10);
    EXPECT_EQ(runs(380), 1);
    const std::string text = PageTexts(pdf, 1).front();
    ExpectInOrder(text, {"总说明", "第一条", "共1页[注 1]"});
    // Both passes met the bar code and the bracket: each is logged once.
    const auto logged = [&log](const std::string& part) {
        return std::count_if(log.begin(), log.end(), [&](const std::string& m) { return m.find(part) != std::string::npos; });
    };
    EXPECT_EQ(logged("Code1（TfrxBarCodeView）"), 1);
    EXPECT_EQ(logged("注 1"), 1);

    // A dialog page and an object outside the bands are named too.
    log.clear();
    TReportData plain;
    plain.log = data.log;
    RenderReportToPdf(ParseFr3Template(R"(<TfrxReport><TfrxDialogPage Name="Dialog1"/><TfrxReportPage Name="P">
<TfrxMemoView Name="Loose" Text="页外"/><TfrxReportTitle Name="T" Height="20"/></TfrxReportPage></TfrxReport>)"),
                      plain, dir / "loose.pdf");
    EXPECT_EQ(logged("Dialog1"), 1);
    EXPECT_EQ(logged("Loose（TfrxMemoView）"), 1);
}

TEST(ReportEngine, RichTextOfTemplatesIsReadFromItsRtf) {
    const struct {
        const char* rtf;
        std::vector<std::string> html; // in this order
    } cases[] = {
        {R"({\rtf1\ansi\ansicpg936{\fonttbl{\f0\fcharset134 \'cb\'ce\'cc\'e5;}}\pard\qc\b\f0\fs28 \'d7\'dc\'cb\'b5\'c3\'f7\b0\par})",
         {"text-align:center", "font-weight:bold;font-size:14pt;font-family:'AR PL UMing CN';", "总说明"}},
        {R"({\rtf1{\colortbl ;\red255\green0\blue0;}\cf1 red\cf0  \u31532?\u19968?\par\pard\qr x\{y\}\line z})",
         {"color:#ff0000;", "red", "第一", "text-align:right", "x{y}<br/>z"}},
        {R"({\rtf1{\*\generator Msftedit;}{\info{\title t}}a\tab b})", {"a&emsp;b"}},
    };
    for (const auto& c : cases) {
        const std::string html = RtfToHtml(c.rtf);
        ExpectInOrder(html, c.html);
        EXPECT_EQ(html.find("Msftedit"), std::string::npos) << html;
    }
    EXPECT_EQ(RichViewRtf("7B5C727466317D"), "{\\rtf1}");
    EXPECT_EQ(RichViewRtf("0C0000007B5C727466317D"), "{\\rtf1}"); // a length before the stream
    EXPECT_EQ(RichViewRtf("zz"), "");
}

} // namespace
} // namespace kv

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv); // fonts need it
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
