#include "cli/kv_cli_print.h"
#include "cli/kv_cli_hosts.h"

#include "reports/u_BatchPrint.h"

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace kv::cli {

int PrintAllCommand(const TReportCommandArgs& args, TProjectWorkspace& ws, const TFolders& folders, bool tenderSide,
                    IUserPrompt& prompt, std::ostream& out) {
    const auto option = [&](const char* name) {
        const auto it = args.options.find(name);
        return it == args.options.end() ? std::string() : it->second;
    };
    const fs::path target = fs::u8path(option("out"));
    if (target.empty())
        throw std::runtime_error("print-all needs --out");
    THeadlessReportHost host(prompt, folders.programFolder, ws);
    TBatchProject p;
    p.host = &host;
    p.project = &ws.ProjectData();
    p.subProjects = &ws.SubProjects();
    p.tenderSide = tenderSide;
    p.projectName = ws.GetProjectName();
    p.programFolder = folders.programFolder;
    p.projectsFolder = ws.Paths().projects;
    p.workFolder = ws.Paths().work;
    p.scratchFolder = folders.scratchFolder / "print-all";
    p.set = TProgramSettings::Load(folders.programFolder).set;
    TBatchPrint batch(p);
    TSilentProgress progress;
    if (!batch.Assemble(target, prompt, progress))
        return 1;
    const auto outline = ReadPDFBookmarks(target);
    const int pages = GetPDFPageCount(target);
    if (!option("json").empty()) {
        nlohmann::json marks = nlohmann::json::array();
        for (const auto& b : outline)
            marks.push_back({{"title", b.title}, {"level", b.parent}, {"page", b.page}});
        out << nlohmann::json{{"pages", pages}, {"outline", marks}}.dump(2) << "\n";
        return 0;
    }
    for (const auto& b : outline)
        out << std::string(static_cast<std::size_t>(2 * b.parent), ' ') << b.title << "\t" << b.page << "\n";
    out << pages << " pages in " << target.string() << "\n";
    return 0;
}

} // namespace kv::cli
