// Filling the data sets of the bill reports from a large bill.
//
// Builds a building bill of 100 000 rows (a division heading every ten
// rows, each followed by three bill items with two norms each; items and
// norms with 3 fee lines and 4 norm contents) and fills the data sets of
// JZGC, GCLQD and QDDE from it, best of three runs. The same on a bill of
// 25 000 rows gives the ratio: rows per second on the large bill over rows
// per second on the small one, about 1 when filling is linear in the rows.
//
//   kv_bench_datasets

#include "bench_util.h"
#include "reports/u_ReportBase.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using kv::bench::Clock;
using kv::bench::Seconds;

namespace {

constexpr int kLargeRows = 100000;
constexpr int kSmallRows = 25000;
constexpr int kRuns = 3;

void Build(kv::TKVDataBase& db, int rows) {
    static const char* const pattern[] = {"2", "8", "10", "10", "8", "10", "10", "8", "10", "10"};
    kv::TFBFXDataList& bill = db.JZGC;
    for (int i = 0; i < rows; ++i) {
        kv::TFBFXDataItem& item = *bill.Items(bill.Add());
        kv::TFBFXRecord& r = item.R();
        const std::string kind = pattern[i % 10];
        r.Type.Set(kind);
        r.Code.Set("500101" + std::to_string(100000 + i));
        r.Name.Set("土方开挖 第" + std::to_string(i + 1) + "项");
        r.Attr.Set("Ⅲ类土，运距1km以内");
        r.Ratio = 1;
        r.Quantity = 100 + i % 7;
        r.Total = 1234.5 + i % 13;
        r.EquipmentTotal = i % 3 == 0 ? 0 : 56.7;
        r.DEID = kind == "10" ? 1 + i % 500 : 0;
        if (kind == "2")
            continue;
        for (const char* fee : {"人工费", "材料费", "管理费"}) {
            kv::TDEQFRecord& f = item.FeeLines.Items(item.FeeLines.Add())->R();
            f.Name.Set(fee);
            f.Rate = 6;
            f.Total = 12.5;
            f.Formula.Set("208.33");
        }
        for (const auto& [name, kindOfContent] : {std::pair{"人工", "1"}, std::pair{"水泥", "3"},
                                                  std::pair{"挖掘机", "4"}, std::pair{"其他材料费", "10"}}) {
            kv::TDEHLRecord& c = item.NormContents.Items(item.NormContents.Add())->R();
            c.Name.Set(name);
            c.ResourceType.Set(kindOfContent);
            c.Unit.Set(std::string(kindOfContent) == "10" ? "%" : "t");
            c.Quantity = 0.123456789;
            c.Price = 480;
            c.LimitedPrice = 255;
        }
    }
}

// Rows of the bill per second, best of the runs.
double RowsPerSecond(kv::TKVDataBase& db, const char* name) {
    double best = 1e9;
    std::size_t filled = 0;
    for (int i = 0; i < kRuns; ++i) {
        auto report = kv::ReportRegistry().CreateReport(name);
        report->SetupReport({}, &db, "", nullptr);
        kv::TReportData data;
        const auto t0 = Clock::now();
        report->FillDataSets(data);
        best = std::min(best, Seconds(t0));
        filled = data.dataSets.front().rows.size();
    }
    if (filled == 0)
        std::fprintf(stderr, "%s filled no rows\n", name);
    return db.JZGC.Count() / best;
}

} // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("kvbd-bench-datasets-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const char* const names[] = {"JZGC", "GCLQD", "QDDE"};
    double small[3] = {}, large[3] = {};
    {
        kv::TKVDataBase db(dir / "small.dat");
        Build(db, kSmallRows);
        for (int i = 0; i < 3; ++i)
            small[i] = RowsPerSecond(db, names[i]);
    }
    {
        kv::TKVDataBase db(dir / "large.dat");
        Build(db, kLargeRows);
        for (int i = 0; i < 3; ++i)
            large[i] = RowsPerSecond(db, names[i]);
    }
    fs::remove_all(dir);
    std::printf("%-40s %14s %6s %10s\n", "benchmark", "figure", "unit", "ratio");
    std::printf("%-40s %14d %6s %10s\n", "bill rows", kLargeRows, "rows", "");
    for (int i = 0; i < 3; ++i)
        std::printf("%-40s %14.0f %6s %10.2f\n", (std::string(names[i]) + " data sets, rows per second").c_str(),
                    large[i], "rows/s", large[i] / small[i]);
    return 0;
}
