// Batch printing: report numbers and lists, and the one bookmarked PDF of a
// bid with three sub-projects, attachments and the appendix.

#include "reports/u_BatchPrint.h"
#include "shell/project/u_Workspace.h"
#include "test_util.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>


namespace fs = std::filesystem;

namespace kv {
namespace {

class THost : public IReportHost {
public:
    TScriptedPrompt prompt;
    fs::path programFolder;
    IUserPrompt& Prompt() override { return prompt; }
    bool MaintenanceMode() override { return false; }
    fs::path ProgramFolder() override { return programFolder; }
    std::string Notes(bool, bool) override { return {}; }
    void ShowPdf(const fs::path&) override {}
    bool Print(TLoadedReport&, bool) override { return false; }
    void Design(TLoadedReport&, const fs::path&) override {}
};

// A PDF of `pages` pages, each saying `text` and its page number.
void MakePdf(const fs::path& file, const std::string& text, int pages) {
    QPdfWriter writer(QString::fromStdString(file.string()));
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("AR PL UMing CN"), 20));
    for (int i = 1; i <= pages; ++i) {
        if (i > 1)
            writer.newPage();
        painter.drawText(QPointF(500, 800), QString::fromStdString(text + " " + std::to_string(i)));
    }
}

// A one-page template printing a text and the section (the sub-project's name).
std::string Template(const std::string& text) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport Version=\"4.7\">"
           "<TfrxDataPage Name=\"Data\" Height=\"1000\" Left=\"0\" Top=\"0\" Width=\"1000\"/>"
           "<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" PaperSize=\"9\" LeftMargin=\"20\" "
           "RightMargin=\"20\" TopMargin=\"20\" BottomMargin=\"20\" Font.Name=\"宋体\" Font.Height=\"-16\">"
           "<TfrxReportTitle Name=\"ReportTitle1\" Height=\"100\" Left=\"0\" Top=\"0\" Width=\"640\">"
           "<TfrxMemoView Name=\"Memo1\" Left=\"0\" Top=\"10\" Width=\"600\" Height=\"40\" Text=\"" +
           text + " [BDMC]\"/></TfrxReportTitle></TfrxReportPage></TfrxReport>";
}

TEST(BatchPrint, ReportNumbersAndNodeLists) {
    struct Case {
        const char* name;
        int number;
    } cases[] = {{"表3-19 其他专业项目组价明细", 19}, {"表3-2 投标总价", 2}, {"表2-10 工程量清单汇总表", 10},
                 {"表1-1 封面", 1}, {"封面", -1}, {"表3-x 未编号", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(ReportNumber(c.name), c.number) << c.name;
    const std::vector<std::string> bid = {"表3-1 封面", "表3-2 投标总价", "表3-3 汇总", "表3-18 末表", "表3-19 其他专业项目组价明细"};
    EXPECT_EQ(NodeReports(bid, TPrintNode::Project, true), (std::vector<std::string>{"表3-1 封面", "表3-2 投标总价"}));
    EXPECT_EQ(NodeReports(bid, TPrintNode::SubProject, true), (std::vector<std::string>{"表3-3 汇总", "表3-18 末表"}));
    EXPECT_EQ(NodeReports(bid, TPrintNode::OtherSpecialty, true),
              (std::vector<std::string>{"表3-19 其他专业项目组价明细"}));
    const std::vector<std::string> tender = {"表2-1 封面", "表2-2 填表说明", "表2-9 汇总"};
    EXPECT_EQ(NodeReports(tender, TPrintNode::Project, false), (std::vector<std::string>{"表2-1 封面"}));
    EXPECT_EQ(NodeReports(tender, TPrintNode::SubProject, false), (std::vector<std::string>{"表2-2 填表说明", "表2-9 汇总"}));
}

TEST(BatchPrint, BidPdfHasEveryReportWithItsBookmark) {
    test::TTempDir dir;
    const fs::path program = dir / "program";
    const fs::path reports = program / "投标报表";
    fs::create_directories(reports);
    const auto form = [&](const std::string& name, const std::string& text, const std::string& token) {
        test::WriteFile(reports / (name + ".fr3"), Template(text));
        if (!token.empty())
            test::WriteFile(reports / (name + ".rpm"), "[DataSet]\nToken=" + token + "\n");
    };
    form("表3-1 封面", "封面页", "JBXX");
    form("表3-2 投标总价", "总价页", "JBXX");
    form("表3-3 分项表", "分项页", "JBXX");
    form("表3-4 未知表", "不该出现", "");    // no .rpm and no known title: nothing
    form("表3-5 坏表", "不该出现", "NOSUCH"); // fails: left out, the rest go on

    TPrjAttri attri;
    attri.projectName = "某水库";
    const fs::path work = dir / "work", projects = dir / "projects";
    fs::create_directories(projects);
    TProjectWorkspace ws(TWorkPaths{work, projects, program}, attri, false, true);
    ws.SubProjects()[0]->Name = "大坝工程";
    ws.AddSubProject("溢洪道工程");
    ws.AddSubProject("泄洪洞工程");
    for (const char* file : {"附件一.pdf", "附件二.pdf"}) {
        auto& r = ws.ProjectData().QTZYXM.Items(ws.ProjectData().QTZYXM.Add())->R();
        r.FileName.Set(file);
        MakePdf(work / file, file == std::string("附件一.pdf") ? "附件一" : "附件二", 2);
    }
    MakePdf(projects / "投标函附录.pdf", "投标函附录", 2);

    THost host;
    host.programFolder = program;
    TBatchProject p;
    p.host = &host;
    p.project = &ws.ProjectData();
    p.subProjects = &ws.SubProjects();
    p.tenderSide = false;
    p.projectName = "某水库";
    p.programFolder = program;
    p.projectsFolder = projects;
    p.workFolder = work;
    p.scratchFolder = dir / "scratch";
    p.set.TBHFL = true;
    TBatchPrint batch(p);
    EXPECT_EQ(batch.BidNames().back(), kOtherSpecialtyReport);

    const fs::path target = dir / "某水库.PDF";
    TScriptedPrompt prompt;
    TSilentProgress progress;
    ASSERT_TRUE(batch.Assemble(target, prompt, progress));
    EXPECT_FALSE(fs::exists(dir / "scratch/pdf"));

    // Each bookmark opens the page where its piece begins.
    const std::vector<TPdfBookmark> marks = ReadPDFBookmarks(target);
    struct Expected {
        const char* title;
        int level;
        const char* pageText;
    } expected[] = {
        {"表3-1 封面", 0, "封面页"},        {"表3-2 投标总价", 0, "总价页"}, {"投标函附录.pdf", 0, "投标函附录 1"},
        {"大坝工程", 0, "分项页 大坝工程"}, {"表3-3 分项表", 1, "分项页 大坝工程"},
        {"溢洪道工程", 0, "分项页 溢洪道工程"}, {"表3-3 分项表", 1, "分项页 溢洪道工程"},
        {"泄洪洞工程", 0, "分项页 泄洪洞工程"}, {"表3-3 分项表", 1, "分项页 泄洪洞工程"},
        {"其他专业项目.PDF", 0, "附件一 1"},
    };
    ASSERT_EQ(marks.size(), std::size(expected));
    for (std::size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i].title, expected[i].title) << i;
        EXPECT_EQ(marks[i].parent, expected[i].level) << i;
        EXPECT_NE(test::PdfPageText(target, marks[i].page).find(expected[i].pageText), std::string::npos)
            << expected[i].title << " at page " << marks[i].page;
    }
    // The attachments follow in order; nothing of the two other forms.
    EXPECT_EQ(GetPDFPageCount(target), 11);
    EXPECT_NE(test::PdfPageText(target, 11).find("附件二 2"), std::string::npos);
    for (int page = 1; page <= 11; ++page)
        EXPECT_EQ(test::PdfPageText(target, page).find("不该出现"), std::string::npos) << page;
    EXPECT_EQ(std::system(("qpdf --check '" + target.string() + "' > /dev/null 2>&1").c_str()), 0);
}

} // namespace
} // namespace kv

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts need it
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
