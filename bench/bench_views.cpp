// Loading a 100 000-row bill into its grid and saving it back.
//
// Compares LoadData and SaveData of the bill view with one pass that
// converts every bound field of the same records to its cell value (the
// work a load cannot avoid). Best of three runs.

#include "bench_util.h"
#include "editing/uKVDataControl.h"
#include "core/u_IniFile.h"

#include <QString>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <filesystem>

using kv::bench::Clock;
using kv::bench::Seconds;

int main(int argc, char** argv) {
    const std::filesystem::path ini = argc > 1 ? argv[1] : "resources/program/GridColumns.ini";
    const kv::TIniFile columns = kv::TIniFile::Load(ini);
    if (!columns.SectionExists("DataViewJZGC")) {
        std::fprintf(stderr, "GridColumns.ini not found: %s\n", ini.c_str());
        return 1;
    }
    constexpr int kRows = 100000;
    kv::TFBFXDataList bills;
    for (int i = 0; i < kRows; ++i) {
        auto& r = bills.Items(bills.Add())->R();
        r.FlagLock = 9;
        r.Code.Set("500101001" + std::to_string(100 + i % 900));
        r.Type.Set("8");
        r.Name.Set("土方开挖 " + std::to_string(i));
        r.Attr.Set("部位：坝体；运距：1km");
        r.Unit.Set("m3");
        r.Quantity = 1000 + i;
        r.Rate = 23.45;
        r.Total = r.Quantity * r.Rate;
    }
    kv::TDEQFDataControl fees(false);
    kv::TDEHLDataControl contents(false);
    kv::TFBFXDataControl view(&bills, false, &fees, &contents);
    kv::TGridModel grid(QStringLiteral("DataViewJZGC"), kv::GridDesign(QStringLiteral("DataViewJZGC")));
    view.BindTreeList(&grid, columns);
    kv::ApplyColumnSettings(grid, columns, false, false, {&view});

    const auto& viewDef = view.Def();
    const kv::TRecordDef& def = kv::RecordDef(viewDef.layout);
    std::vector<const kv::TFieldDef*> fields;
    for (const char* f : viewDef.fields)
        if (const auto* d = def.Find(f))
            fields.push_back(d);

    double pass = 1e9, load = 1e9, save = 1e9;
    for (int run = 0; run < 3; ++run) {
        auto t0 = Clock::now();
        std::size_t sink = 0;
        for (int i = 0; i < bills.Count(); ++i)
            for (const auto* f : fields) {
                const kv::TFieldValue v = kv::GetField(bills.Item(i)->Data(), *f);
                QVariant cell;
                if (auto* s = std::get_if<std::string>(&v))
                    cell = QString::fromStdString(*s);
                else if (auto* d = std::get_if<double>(&v))
                    cell = *d;
                else if (auto* n = std::get_if<std::int32_t>(&v))
                    cell = *n;
                else if (auto* b = std::get_if<bool>(&v))
                    cell = *b;
                sink += cell.isValid();
            }
        pass = std::min(pass, Seconds(t0));
        if (sink == 0)
            return 1;
        t0 = Clock::now();
        view.LoadData();
        load = std::min(load, Seconds(t0));
        t0 = Clock::now();
        view.SaveData();
        save = std::min(save, Seconds(t0));
    }
    if (bills.Count() != kRows || grid.RowCount() != kRows) {
        std::fprintf(stderr, "row counts differ\n");
        return 1;
    }
    std::printf("%-40s %14s %6s %10s\n", "benchmark", "figure", "unit", "ratio");
    std::printf("%-40s %14d %6s %10s\n", "bill rows", kRows, "rows", "");
    std::printf("%-40s %14.3f %6s %10s\n", "field conversion pass", pass, "s", "");
    std::printf("%-40s %14.3f %6s %10.2f\n", "LoadData vs conversion pass", load, "s", load / pass);
    std::printf("%-40s %14.3f %6s %10.2f\n", "SaveData vs conversion pass", save, "s", save / pass);
    return 0;
}
