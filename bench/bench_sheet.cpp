// Spreadsheet import and export of a bill.
//
// A 20 000-row bill sheet (a typical designer's sheet: shared strings, the
// 12-digit codes of the items stored as numbers) is read and imported into a
// bill table, the page's grid is reloaded from it, and the grid is exported
// to .xlsx again. The figures are the best of three runs and rows per second.

#include "bench_util.h"
#include "editing/uKVDataControl.h"
#include "editing/u_ImportData.h"
#include "core/u_IniFile.h"
#include "store/uKVData.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <xlsxwriter.h>

using kv::bench::Clock;
using kv::bench::Seconds;

namespace {

constexpr int kRows = 20000;

void WriteSheet(const std::filesystem::path& file) {
    lxw_workbook* wb = workbook_new(file.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "分类分项");
    const char* head[] = {"项目编码", "类别", "项目名称", "项目特征", "单位", "数量", "备注"};
    for (int c = 0; c < 7; ++c)
        worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), head[c], nullptr);
    for (int i = 0; i < kRows; ++i) {
        const auto r = static_cast<lxw_row_t>(i + 1);
        const bool division = i % 20 == 0;
        if (division) {
            worksheet_write_string(ws, r, 0, ("5001" + std::to_string(i / 20 % 100)).c_str(),
                                   nullptr);
            worksheet_write_string(ws, r, 1, "部", nullptr);
        } else {
            worksheet_write_number(ws, r, 0, 500101001000.0 + i, nullptr);
            worksheet_write_string(ws, r, 1, "清", nullptr);
        }
        worksheet_write_string(ws, r, 2, ("土方开挖 第" + std::to_string(i) + "段").c_str(),
                               nullptr);
        worksheet_write_string(ws, r, 3, "1.土类级别：Ⅲ类土\n2.运距：1km以内", nullptr);
        worksheet_write_string(ws, r, 4, "m3", nullptr);
        worksheet_write_number(ws, r, 5, 1000.5 + i, nullptr);
        worksheet_write_string(ws, r, 6, i % 3 == 0 ? "暂估" : "", nullptr);
    }
    workbook_close(wb);
}

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path ini = argc > 1 ? argv[1] : "resources/program/GridColumns.ini";
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kvbd-bench-sheet";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto sheetFile = dir / "bill.xlsx";
    WriteSheet(sheetFile);

    const kv::TIniFile columns = kv::TIniFile::Load(ini);
    kv::TFBFXDataList bill;
    kv::TDEQFDataControl fees(true);
    kv::TDEHLDataControl contents(true);
    kv::TFBFXDataControl view(&bill, true, &fees, &contents);
    kv::TGridModel grid(QStringLiteral("DataViewJZGC"),
                        kv::GridDesign(QStringLiteral("DataViewJZGC")));
    view.BindTreeList(&grid, columns);
    kv::ApplyColumnSettings(grid, columns, false, true, {&view});

    kv::TSheetImportSettings s;
    s.haveSheet = true;
    s.mapping = {"A", "B", "C", "D", "E", "F", "G"};
    s.divisions = s.items = true;
    double read = 1e9, import = 1e9, reload = 1e9, exportTime = 1e9;
    int imported = 0;
    for (int run = 0; run < 3; ++run) {
        auto t0 = Clock::now();
        const kv::TSheetData sheet = kv::TSheetBook::Open(sheetFile)->ReadSheet(0);
        read = std::min(read, Seconds(t0));
        t0 = Clock::now();
        kv::TScriptedPrompt prompt;
        const auto r = kv::ImportSheetRows(sheet, s, bill, true, prompt);
        import = std::min(import, Seconds(t0));
        imported = r ? r->imported : 0;
        t0 = Clock::now();
        view.LoadData();
        reload = std::min(reload, Seconds(t0));
        t0 = Clock::now();
        kv::WriteGridSheet(grid, dir / "out.xlsx");
        exportTime = std::min(exportTime, Seconds(t0));
    }
    const int exported = kv::TSheetBook::Open(dir / "out.xlsx")->ReadSheet(0).rows - 1;
    std::filesystem::remove_all(dir);
    if (imported != kRows || exported != kRows || grid.RowCount() != kRows) {
        std::fprintf(stderr, "imported %d, grid %d, exported %d of %d rows\n", imported,
                     grid.RowCount(), exported, kRows);
        return 1;
    }
    const double total = read + import;
    std::printf("%-40s %14s %6s %10s\n", "benchmark", "figure", "unit", "ratio");
    std::printf("%-40s %14d %6s %10s\n", "sheet rows", kRows, "rows", "");
    std::printf("%-40s %14.3f %6s %10s\n", "read sheet (.xlsx)", read, "s", "");
    std::printf("%-40s %14.3f %6s %10s\n", "import into the bill", import, "s", "");
    std::printf("%-40s %14.3f %6s %10.2f\n", "read + import vs 2 s target", total, "s",
                total / 2.0);
    std::printf("%-40s %14.0f %6s %10s\n", "import rate", kRows / total, "rows/s", "");
    std::printf("%-40s %14.3f %6s %10s\n", "reload the page's grid", reload, "s", "");
    std::printf("%-40s %14.3f %6s %10s\n", "export the grid (.xlsx)", exportTime, "s", "");
    std::printf("%-40s %14.0f %6s %10s\n", "export rate", kRows / exportTime, "rows/s", "");
    return 0;
}
