// Switching sub-projects in the project window.
//
// A project of 5 sub-projects with 20 000 bill rows each; the window
// switches from one sub-project to the next (saving the grids of the one it
// leaves and loading the other's). The figure is the mean switch time and
// its ratio to one LoadData of the same bill.

#include "bench_util.h"
#include "editing/ui/ut_Child.h"
#include "core/u_IniFile.h"

#include <QApplication>

#include <cstdio>
#include <filesystem>

using kv::bench::Clock;
using kv::bench::Seconds;


int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::filesystem::path ini = argc > 1 ? argv[1] : "resources/program/GridColumns.ini";
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kvbd-bench-child";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    constexpr int kSubProjects = 5, kRows = 20000;
    kv::TPrjAttri attri;
    attri.projectName = "基准工程";
    auto ws = std::make_unique<kv::TProjectWorkspace>(kv::TWorkPaths{dir / "work", dir, dir}, attri, true, true);
    for (int s = 1; s < kSubProjects; ++s)
        ws->AddSubProject("单项" + std::to_string(s));
    for (auto& sub : ws->SubProjects())
        for (int i = 0; i < kRows; ++i) {
            auto& r = sub->DataBase->JZGC.Items(sub->DataBase->JZGC.Add())->R();
            r.FlagLock = 9;
            r.Name.Set("土方开挖 " + std::to_string(i));
            r.Quantity = i;
            r.Rate = 12.5;
        }
    kv::TScriptedChildPrompt prompt;
    kv::TfrmChild window(std::move(ws), true, kv::TProgramSettings{}, kv::TIniFile{}, kv::TIniFile::Load(ini), prompt);
    window.show();
    window.SelectSubProject(0);

    // One LoadData of the same bill, for scale.
    auto* bill = window.ViewOfGrid(QStringLiteral("DataViewJZGC"));
    double load = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto t0 = Clock::now();
        bill->LoadData();
        load = std::min(load, Seconds(t0));
    }
    double total = 0;
    int switches = 0;
    for (int round = 0; round < 2; ++round)
        for (int s = 1; s <= kSubProjects; ++s) {
            const auto t0 = Clock::now();
            window.SelectSubProject(s % kSubProjects);
            total += Seconds(t0);
            ++switches;
        }
    if (window.Grid(QStringLiteral("DataViewJZGC"))->RowCount() != kRows) {
        std::fprintf(stderr, "the grid does not hold the sub-project's rows\n");
        return 1;
    }
    std::filesystem::remove_all(dir);
    const double mean = total / switches;
    std::printf("%-40s %14s %6s %10s\n", "benchmark", "figure", "unit", "ratio");
    std::printf("%-40s %14d %6s %10s\n", "bill rows per sub-project", kRows, "rows", "");
    std::printf("%-40s %14.3f %6s %10s\n", "LoadData of one bill", load, "s", "");
    std::printf("%-40s %14.3f %6s %10.2f\n", "sub-project switch vs LoadData", mean, "s", mean / load);
    return 0;
}
