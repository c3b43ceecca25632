// The one PDF of a bid: three sub-projects with four forms each, about 600
// pages, assembled (rendering, merging, bookmarks) against rendering the
// same forms alone. Best of three runs each.

#include "bench_util.h"
#include "reports/u_BatchPrint.h"
#include "shell/project/u_Workspace.h"

#include <QGuiApplication>

#include <cstdio>
#include <fstream>

namespace fs = std::filesystem;
using kv::bench::Clock;
using kv::bench::Seconds;

namespace {

constexpr int kRows = 2400; // basic-information rows: about 50 pages a form
constexpr int kForms = 4;
constexpr int kRuns = 3;

class THost : public kv::IReportHost {
public:
    kv::TScriptedPrompt prompt;
    fs::path program;
    kv::IUserPrompt& Prompt() override { return prompt; }
    bool MaintenanceMode() override { return false; }
    fs::path ProgramFolder() override { return program; }
    std::string Notes(bool, bool) override { return {}; }
    void ShowPdf(const fs::path&) override {}
    bool Print(kv::TLoadedReport&, bool) override { return false; }
    void Design(kv::TLoadedReport&, const fs::path&) override {}
};

// A list form over the basic information: a framed row per record, the
// title and column heads on every page.
std::string Form(const std::string& title) {
    std::string memo = "<TfrxMemoView Name=\"M%d\" Left=\"%d\" Top=\"0\" Width=\"%d\" Height=\"20\" Frame.Typ=\"15\" "
                       "DataSet=\"Dataset\" DataSetName=\"Dataset\" Text=\"[Dataset.&#34;%s&#34;]\"/>";
    char buf[512];
    std::string cells;
    const char* fields[] = {"序号", "项目名称", "内容", "备注"};
    const int widths[] = {60, 200, 260, 160};
    for (int i = 0, x = 0; i < 4; x += widths[i], ++i) {
        std::snprintf(buf, sizeof buf, memo.c_str(), i + 1, x, widths[i], fields[i]);
        cells += buf;
    }
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport Version=\"4.7\">"
           "<TfrxDataPage Name=\"Data\" Height=\"1000\" Left=\"0\" Top=\"0\" Width=\"1000\"/>"
           "<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" PaperSize=\"9\" LeftMargin=\"15\" "
           "RightMargin=\"10\" TopMargin=\"15\" BottomMargin=\"15\" Font.Name=\"宋体\" Font.Height=\"-12\">"
           "<TfrxPageHeader Name=\"PageHeader1\" Height=\"40\" Left=\"0\" Top=\"0\" Width=\"680\">"
           "<TfrxMemoView Name=\"T\" Left=\"0\" Top=\"5\" Width=\"680\" Height=\"30\" HAlign=\"haCenter\" Text=\"" +
           title + " [BDMC]\"/></TfrxPageHeader>"
                   "<TfrxMasterData Name=\"MasterData1\" Height=\"20\" Left=\"0\" Top=\"60\" Width=\"680\" "
                   "DataSet=\"Dataset\" DataSetName=\"Dataset\">" +
           cells + "</TfrxMasterData></TfrxReportPage></TfrxReport>";
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const fs::path dir = fs::temp_directory_path() / ("kv_bench_print_" + std::to_string(getpid()));
    fs::remove_all(dir);
    const fs::path program = dir / "program", work = dir / "work", projects = dir / "projects";
    fs::create_directories(program / "投标报表");
    fs::create_directories(projects);
    for (int i = 0; i < kForms; ++i) {
        const std::string name = "表3-" + std::to_string(3 + i) + " 清单" + std::to_string(i + 1);
        std::ofstream(program / "投标报表" / (name + ".fr3")) << Form(name);
        std::ofstream(program / "投标报表" / (name + ".rpm")) << "[DataSet]\nToken=JBXX\n";
    }
    kv::TPrjAttri attri;
    attri.projectName = "基准工程";
    kv::TProjectWorkspace ws(kv::TWorkPaths{work, projects, program}, attri, false, true);
    ws.AddSubProject("溢洪道工程");
    ws.AddSubProject("泄洪洞工程");
    for (auto& sub : ws.SubProjects()) {
        auto& jbxx = sub->DataBase->JBXXList();
        for (int r = 0; r < kRows; ++r) {
            auto& rec = jbxx.Items(jbxx.Add())->R();
            rec.OrdCode.Set(std::to_string(r + 1));
            rec.Name.Set("基本信息第" + std::to_string(r + 1) + "项");
            rec.Content.Set("内容 " + std::to_string(r * 37 % 1000));
        }
    }
    THost host;
    host.program = program;
    kv::TBatchProject p;
    p.host = &host;
    p.project = &ws.ProjectData();
    p.subProjects = &ws.SubProjects();
    p.projectName = "基准工程";
    p.programFolder = program;
    p.projectsFolder = projects;
    p.workFolder = work;
    p.scratchFolder = dir / "scratch";

    double render = 1e9, assemble = 1e9;
    int pages = 0;
    for (int run = 0; run < kRuns; ++run) {
        // The forms alone, each rendered to its own PDF.
        kv::TBatchPrint alone(p);
        alone.Produced().folder = dir / "alone";
        fs::create_directories(alone.Produced().folder);
        auto start = Clock::now();
        for (int s = 0; s < 3; ++s)
            for (const auto& name : kv::NodeReports(alone.BidNames(), kv::TPrintNode::SubProject, true))
                alone.RunOne(name, true, s, kv::TReportMode::PdfPrinter, 2);
        render = std::min(render, Seconds(start));
        fs::remove_all(alone.Produced().folder);

        kv::TBatchPrint batch(p);
        kv::TSilentProgress progress;
        start = Clock::now();
        if (!batch.Assemble(dir / "bid.pdf", host.prompt, progress)) {
            std::fprintf(stderr, "assembly failed\n");
            return 1;
        }
        assemble = std::min(assemble, Seconds(start));
        pages = kv::GetPDFPageCount(dir / "bid.pdf");
    }
    fs::remove_all(dir);
    std::printf("%-40s %14s %6s %10s\n", "benchmark", "figure", "unit", "ratio");
    std::printf("%-40s %14d %6s\n", "pages of the bid PDF", pages, "pages");
    std::printf("%-40s %14.3f %6s\n", "rendering the forms alone", render, "s");
    std::printf("%-40s %14.3f %6s %10.2f\n", "assembly vs rendering alone", assemble, "s", assemble / render);
    return 0;
}
