// The shipped bid-side rule sets over a large sub-project.
//
// Builds a sub-project of 100 000 bill rows (25 000 in each bill): a root,
// divisions nested five deep, bill items with one to three norms each, and
// every norm with its six fee lines and three norm contents; the measures
// bill is priced small, the equipment bills carry equipment norms, and the
// cost summary, other items, main materials, rate settings and basic
// information agree with the bills. Prices are worked out the way the
// computational rules recalculate them, rounded to the cent, so that the
// clean project yields no finding at all.
//
// Runs every configured rule of Rule/投标 (computational) and RuleSpecial/投标
// (normative) on it, as a check run does once its copy is loaded, with a
// progress handler that does nothing (as the generation gate has). Each run
// is timed clean and dirty, dirty meaning every bill item and norm has its
// 建安合价 one yuan off and its 项目名称 empty, so that most rows carry a
// finding. Both projects are saved and loaded as a check run loads its
// copy; a dirty run gets a fresh load since the rules write their
// recalculated values into it. The reference is one pass that reads every
// field of every bill row. Best of three rounds.
//
//   kv_bench_checks [PROGRAM_FOLDER]   (default resources/program)

#include "bench_util.h"
#include "checks/u_CheckManager.h"
#include "core/u_PublicFun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using kv::bench::Clock;
using kv::bench::Seconds;

namespace {

constexpr int kBillRows = 100000;
constexpr int kRuns = 3;

double Cents(double v) { return std::round(v * 100) / 100; }

// Rates of one rate class (费率ID), in percent.
struct TRates {
    double measures, fees, overhead, profit, taxes, discount;
};
constexpr TRates kRates[] = {
    {3.5, 2.8, 8.0, 7.0, 9.0, 1.0},
    {4.0, 3.0, 7.0, 7.0, 9.0, 0.0},
    {2.5, 2.5, 6.0, 7.0, 9.0, 0.5},
};

class THost : public kv::ICheckHost {
public:
    void SaveGrids(bool) override {}
    void LoadGrids() override {}
    std::string GetTaxRegion() override { return "一般计税地区"; }
    std::string GetProjectCategory() override { return "枢纽工程"; }
    std::string GetProjectNature() override { return "新建"; }
};

// A bill row with every number 0 (new rows hold the empty marker).
kv::TFBFXDataItem& NewRow(kv::TFBFXDataList& bill, const char* type) {
    kv::TFBFXDataItem& row = *bill.Items(bill.Add());
    kv::TFBFXRecord& r = row.R();
    for (double* d : {&r.Ratio, &r.Quantity, &r.Rate, &r.Total, &r.EquipmentRate, &r.EquipmentTotal, &r.Labor,
                      &r.MaterialCost, &r.MachineCost, &r.Other, &r.Measures, &r.Overhead, &r.Fees, &r.Profit,
                      &r.Materialreserve, &r.Taxes, &r.RatePrivilege, &r.LaborReserve, &r.ArchitecturePriceUpper,
                      &r.ArchitecturePriceLower, &r.EquipmentPriceUpper, &r.EquipmentPriceLower})
        *d = 0;
    r.DEID = 0;
    r.RateClass = 0;
    r.Type.Set(type);
    return row;
}

void AddFeeLine(kv::TFBFXDataItem& row, int n, const char* name, double base, double rate, double amount) {
    kv::TDEQFRecord& line = row.FeeLines.Items(row.FeeLines.Add())->R();
    line.OrdCode.Set(std::to_string(n));
    line.Name.Set(name);
    line.Unit.Set("元");
    line.Formula.Set(kv::FloatToStr(base));
    line.Rate = rate;
    line.Total = amount;
    line.FeeID = n;
}

void AddContent(kv::TFBFXDataItem& row, const char* code, const char* name, const char* unit, double quantity,
                double price) {
    kv::TDEHLRecord& c = row.NormContents.Items(row.NormContents.Add())->R();
    c.OrdCode.Set(std::to_string(row.NormContents.Count()));
    c.Code.Set(code);
    c.Name.Set(name);
    c.Unit.Set(unit);
    c.Quantity = quantity;
    c.Price = price;
    c.LimitedPrice = 0;
}

// A norm priced from its parts and fee lines; `equipment` prices it as
// equipment (设备费单价) instead of construction (建安单价).
void PriceNorm(kv::TFBFXDataItem& row, int n, bool equipment) {
    kv::TFBFXRecord& r = row.R();
    const int rateClass = n % 3;
    const TRates& rates = kRates[rateClass];
    r.RateClass = rateClass + 1;
    r.DEID = n;
    r.Code.Set((equipment ? "08" : "10") + std::to_string(1000 + n % 9000));
    r.Name.Set(equipment ? "设备安装 " + std::to_string(n) : "一般石方开挖 " + std::to_string(n));
    const bool hundred = n % 2 == 0;
    r.Unit.Set(equipment ? "台" : hundred ? "100m3" : "m3");
    r.Ratio = n % 5 == 0 ? 1.05 : 1;
    r.Quantity = hundred ? 1 : 1.02;
    const double scale = equipment ? 40 : hundred ? 1 : 0.01;
    r.Labor = Cents((600 + n % 400) * scale);
    r.MaterialCost = Cents((900 + n % 700) * scale);
    r.MachineCost = Cents((1100 + n % 500) * scale);
    r.Other = Cents((n % 7) * 10 * scale);
    r.Materialreserve = Cents((n % 3) * 5 * scale);
    const double direct = Cents(r.Labor + r.MaterialCost + r.MachineCost + r.Other);
    r.Measures = Cents(direct * (rates.measures / 100));
    const double withMeasures = Cents(direct + r.Measures);
    r.Fees = Cents(withMeasures * (rates.fees / 100));
    r.Overhead = Cents(withMeasures * (rates.overhead / 100));
    const double withOverhead = Cents(withMeasures + r.Fees + r.Overhead);
    r.Profit = Cents(withOverhead * (rates.profit / 100));
    const double beforeTax = Cents(withOverhead + r.Profit + r.Materialreserve);
    r.Taxes = Cents(beforeTax * (rates.taxes / 100));
    const double gross = Cents(beforeTax + r.Taxes);
    r.RatePrivilege = Cents(gross * (rates.discount / 100));
    const double price = Cents(r.Labor + r.MaterialCost + r.MachineCost + r.Other + r.Measures + r.Fees +
                               r.Overhead + r.Profit + r.LaborReserve + r.Materialreserve + r.Taxes -
                               r.RatePrivilege);
    if (equipment) {
        r.EquipmentRate = price;
        r.EquipmentTotal = Cents(r.Quantity * price);
    } else {
        r.Rate = price;
        r.Total = Cents(r.Quantity * price);
    }
    r.Fomulas.Set(kv::FloatToStr(r.Quantity));
    AddFeeLine(row, 1, "措施费", direct, rates.measures, r.Measures);
    AddFeeLine(row, 2, "规费", withMeasures, rates.fees, r.Fees);
    AddFeeLine(row, 3, "管理费", withMeasures, rates.overhead, r.Overhead);
    AddFeeLine(row, 4, "利润", withOverhead, rates.profit, r.Profit);
    AddFeeLine(row, 5, "税金", beforeTax, rates.taxes, r.Taxes);
    AddFeeLine(row, 6, "综合单价优惠", gross, rates.discount, r.RatePrivilege);
    AddContent(row, "10001", "人工", "工时", Cents(r.Labor / 8.9 * 100) / 100, 8.9);
    AddContent(row, "20013", "碎石", "m3", Cents(r.MaterialCost / 85 * 100) / 100, 85);
    AddContent(row, "30021", "挖掘机 1m3", "台时", Cents(r.MachineCost / 210 * 100) / 100, 210);
}

// The kinds of a bill's rows, top down: a root, divisions 2 to 6 nested
// (3, 2, 2 and 2 under each), ten items under each lowest division and one
// to three norms under each item; the tail is cut at `rows` and ends in
// norms, so that the last item is complete.
std::vector<int> BillShape(int rows) {
    std::vector<int> kinds{1};
    int item = 0;
    while (static_cast<int>(kinds.size()) < rows + 64) {
        kinds.push_back(2);
        for (int a = 0; a < 3; ++a) {
            kinds.push_back(3);
            for (int b = 0; b < 2; ++b) {
                kinds.push_back(4);
                for (int c = 0; c < 2; ++c) {
                    kinds.push_back(5);
                    for (int d = 0; d < 2; ++d) {
                        kinds.push_back(6);
                        for (int i = 0; i < 10; ++i, ++item) {
                            kinds.push_back(8);
                            kinds.insert(kinds.end(), 1 + item % 3, 10);
                        }
                    }
                }
            }
        }
    }
    kinds.resize(static_cast<std::size_t>(rows));
    while (kinds.back() != 10)
        kinds.pop_back();
    kinds.resize(static_cast<std::size_t>(rows), 10);
    return kinds;
}

struct TBillTotals {
    double total = 0, equipment = 0;
};

// Fills one bill; `serial` numbers items, norms and divisions across bills.
TBillTotals BuildBill(kv::TFBFXDataList& bill, int rows, const std::string& prefix, bool equipmentBill,
                      bool measuresBill, int& serial) {
    const std::vector<int> kinds = BillShape(rows);
    for (int i = 0; i < rows; ++i) {
        const int kind = kinds[static_cast<std::size_t>(i)];
        kv::TFBFXDataItem& row = NewRow(bill, std::to_string(kind).c_str());
        const int n = ++serial;
        if (kind < 8) {
            row.R().Name.Set(kind == 1 ? prefix : prefix + "第" + std::to_string(n) + "分部");
            row.R().OrdCode.Set(std::to_string(n));
        } else if (kind == 8) {
            kv::TFBFXRecord& r = row.R();
            r.OrdCode.Set(std::to_string(n));
            r.Code.Set(std::to_string(500100000000LL + n));
            r.Name.Set("土方开挖 " + std::to_string(n));
            r.Attr.Set("部位：坝体；运距：1km");
            r.Unit.Set("m3");
            r.Quantity = measuresBill ? 1 + n % 5 : 100 + (n * 37) % 9900;
            r.Fomulas.Set(kv::FloatToStr(r.Quantity));
        } else {
            // In the equipment bills each item's second norm installs equipment.
            const bool equipment = equipmentBill && kinds[static_cast<std::size_t>(i) - 2] == 8;
            PriceNorm(row, n, equipment);
        }
    }
    // Items from their norms, scaled from each norm's unit to the item's.
    for (int i = 0; i < rows; ++i) {
        if (kinds[static_cast<std::size_t>(i)] != 8)
            continue;
        kv::TFBFXRecord& r = bill.Items(i)->R();
        double rate = 0, equipment = 0;
        for (int k = i + 1; k < rows && kinds[static_cast<std::size_t>(k)] == 10; ++k) {
            const kv::TFBFXRecord& norm = bill.Items(k)->R();
            const int factor = norm.Unit.Get() == "100m3" ? 100 : 1;
            rate += norm.Total * norm.Ratio / factor;
            equipment += norm.EquipmentTotal * norm.Ratio / factor;
        }
        r.Rate = Cents(rate);
        r.Total = Cents(r.Quantity * r.Rate);
        r.EquipmentRate = Cents(equipment);
        r.EquipmentTotal = Cents(r.Quantity * r.EquipmentRate);
        r.ArchitecturePriceUpper = Cents(r.Rate * 1.15);
        r.ArchitecturePriceLower = Cents(r.Rate * 0.85);
        if (r.EquipmentRate > 0) {
            r.EquipmentPriceUpper = Cents(r.EquipmentRate * 1.15);
            r.EquipmentPriceLower = Cents(r.EquipmentRate * 0.85);
        }
    }
    // Divisions bottom up: a lowest division sums its items, any other
    // heading the headings one level down.
    double items[2] = {}, heading[8][2] = {};
    for (int i = rows - 1; i >= 0; --i) {
        const int kind = kinds[static_cast<std::size_t>(i)];
        kv::TFBFXRecord& r = bill.Items(i)->R();
        if (kind == 8) {
            items[0] += r.Total;
            items[1] += r.EquipmentTotal;
        } else if (kind < 8) {
            double* below = kind == 6 ? items : heading[kind + 1];
            r.Total = below[0];
            r.EquipmentTotal = below[1];
            below[0] = below[1] = 0;
            heading[kind][0] += r.Total;
            heading[kind][1] += r.EquipmentTotal;
        }
    }
    return {bill.Items(0)->R().Total, bill.Items(0)->R().EquipmentTotal};
}

kv::TOOUnitDataItem& SummaryRow(kv::TOOUnitDataList& list, const char* name, const char* key, int level,
                                double total) {
    kv::TOOUnitDataItem& row = *list.Items(list.Add());
    row.R().OrdCode.Set(std::to_string(list.Count()));
    row.R().Name.Set(name);
    row.R().Variable.Set(key);
    row.R().Level = level;
    row.R().Total = total;
    row.R().Price = 0;
    return row;
}

void InfoRow(kv::TJBXXDataList& list, const char* name, const char* key, const std::string& content) {
    kv::TJBXXRecord& r = list.Items(list.Add())->R();
    r.OrdCode.Set(std::to_string(list.Count()));
    r.Name.Set(name);
    r.Variable.Set(key);
    r.Content.Set(content);
}

// The whole sub-project; `dirty` puts every item's and norm's 建安合价 one
// yuan off and empties its 项目名称.
void Build(kv::TKVDataBase& db, bool dirty) {
    using T = kv::TTableId;
    int serial = 0;
    TBillTotals totals[4];
    const T bills[] = {T::JZGC, T::JDGC, T::JSGC, T::CSXM};
    const char* names[] = {"建筑工程", "机电设备及安装工程", "金属结构设备及安装工程", "措施项目"};
    for (int b = 0; b < 4; ++b)
        totals[b] = BuildBill(db.Bill(bills[b]), kBillRows / 4, names[b], b == 1 || b == 2, b == 3, serial);

    kv::TOOUnitDataList& other = db.QTXM;
    SummaryRow(other, "其他项目", "YSST_QTXM_HH", 0, 800000);
    SummaryRow(other, "暂列金额", "YSST_QTXM_ZLJE", 1, 500000);
    SummaryRow(other, "计日工", "YSST_QTXM_JRG", 1, 300000);

    kv::TOOUnitDataList& summary = db.GCHZ;
    const char* keys[] = {"YSST_JZBF_HJ", "YSST_JDBF_HJ", "YSST_JSBF_HJ", "YSST_LSBF_HJ"};
    double sum = 0;
    for (int b = 0; b < 4; ++b) {
        const double total = totals[b].total + totals[b].equipment;
        SummaryRow(summary, names[b], keys[b], 1, total);
        sum += total;
    }
    SummaryRow(summary, "其他项目", "YSST_QTXM_HJ", 1, 800000);
    sum += 800000;
    SummaryRow(summary, "工程总造价", "YSST_GCHZ_HJ", 0, sum);

    InfoRow(db.JBXX, "投标总价", "YSST_GCHZ_HJ", kv::FloatToStr(sum));
    InfoRow(db.JBXX, "单价上浮比例", "JBXX_ZB_SF", "0.1");
    InfoRow(db.JBXX, "单价下浮比例", "JBXX_ZB_XF", "0.2");

    for (int k = 0; k < 3; ++k) {
        kv::TFeeCalRecord& r = db.FLSZ.Items(db.FLSZ.Add())->R();
        r.Code.Set(std::to_string(k + 1));
        r.Name.Set("取费类别" + std::to_string(k + 1));
        r.RateID = k + 1;
        r.MeasuresUpper = kRates[k].measures + 1;
        r.MeasuresLower = kRates[k].measures - 1;
        r.MeasuresFee = kRates[k].overhead;
        r.IndirectFee = kRates[k].fees;
        r.ProfitFee = kRates[k].profit;
        r.TaxesFee = kRates[k].taxes;
        r.Discount = kRates[k].discount;
    }
    for (int k = 0; k < 200; ++k) {
        kv::TRCJUnitRecord& r = db.ZYCL.Items(db.ZYCL.Add())->R();
        r.Code.Set(std::to_string(20000 + k));
        r.Name.Set("主要材料 " + std::to_string(k));
        r.Unit.Set("t");
        r.Quantity = 10 + k;
        r.Price = 300 + k;
        r.LimitedPrice = 300 + k;
    }

    if (!dirty)
        return;
    for (const T bill : bills) {
        kv::TFBFXDataList& list = db.Bill(bill);
        for (int i = 0; i < list.Count(); ++i) {
            kv::TFBFXRecord& r = list.Items(i)->R();
            const std::string type = r.Type.Get();
            if (type == "8" || type == "10") {
                r.Total += 1;
                r.Name.Set("");
            }
        }
    }
}

// The reference: one pass that reads every field of every bill row.
double ReadEveryField(kv::TKVDataBase& db) {
    const auto t0 = Clock::now();
    std::size_t sink = 0;
    for (const kv::TTableId bill : {kv::TTableId::JZGC, kv::TTableId::JDGC, kv::TTableId::JSGC, kv::TTableId::CSXM}) {
        const kv::TFBFXDataList& list = db.Bill(bill);
        const auto& fields = list.Layout().fields;
        for (int i = 0; i < list.Count(); ++i) {
            const std::uint8_t* data = list.Item(i)->Data();
            for (const kv::TFieldDef& f : fields) {
                const kv::TFieldValue v = kv::GetField(data, f);
                if (const auto* s = std::get_if<std::string>(&v))
                    sink += s->size();
                else if (const auto* d = std::get_if<double>(&v))
                    sink += *d > 0;
                else
                    sink += v.index();
            }
        }
    }
    const double seconds = Seconds(t0);
    if (sink == 0)
        std::fprintf(stderr, "nothing read\n");
    return seconds;
}

struct TOutcome {
    double seconds = 1e9;
    std::size_t findings = 0;
};

} // namespace

int main(int argc, char** argv) {
    const fs::path program = argc > 1 ? fs::path(argv[1]) : fs::path("resources/program");
    const fs::path configs[] = {program / "Rule" / "投标" / "CheckConfig.XML",
                                program / "RuleSpecial" / "投标" / "CheckConfig.XML"};
    std::unique_ptr<kv::TCheckRW> rules[2];
    for (int kind = 0; kind < 2; ++kind) {
        rules[kind] = kv::TCheckRW::LoadConfig(configs[kind]);
        if (!rules[kind] || rules[kind]->Count() == 0) {
            std::fprintf(stderr, "no rules in %s\n", configs[kind].c_str());
            return 1;
        }
    }
    const fs::path dir = fs::temp_directory_path() / ("kvbd-bench-checks-" + std::to_string(getpid()));
    fs::create_directories(dir);
    struct TCleanup {
        fs::path dir;
        ~TCleanup() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } cleanup{dir};

    // The rules run on a loaded copy, as in a check run, whose records lie
    // together in the list's storage.
    const fs::path files[2] = {dir / "clean.dat", dir / "dirty.dat"};
    for (int dirty = 0; dirty < 2; ++dirty) {
        kv::TKVDataBase db(files[dirty]);
        Build(db, dirty != 0);
        db.SaveAll();
    }
    const auto load = [&](int dirty) {
        auto db = std::make_unique<kv::TKVDataBase>(files[dirty]);
        db->LoadAll();
        return db;
    };
    // The sub-project list holds the checked database, whose cost summary
    // the check of the bid total reads.
    std::vector<std::unique_ptr<kv::TSPrjData>> subs;
    subs.push_back(std::make_unique<kv::TSPrjData>(dir, 0, "clean.dat", "枢纽工程", "",
                                                   "{00000000-0000-0000-0000-000000000001}"));
    std::unique_ptr<kv::TKVDataBase> clean = std::move(subs[0]->DataBase);
    THost host;
    kv::TCheckManger manager;
    kv::TCheckManger::TRun run;
    run.tenderSide = false;
    run.subProjects = &subs;
    run.subProjectIndex = 0;
    run.host = &host;
    const kv::TCheckProgress quiet = [](int, int, const std::string&) {};

    int rows = 0;
    for (const kv::TTableId bill : {kv::TTableId::JZGC, kv::TTableId::JDGC, kv::TTableId::JSGC, kv::TTableId::CSXM})
        rows += clean->Bill(bill).Count();
    // Rounds alternate the reference with the runs, so that both meet the
    // same load of the machine; each figure is the best of its rounds.
    double reference = 1e9;
    TOutcome outcome[2][2]; // [kind][dirty]
    for (int r = 0; r < kRuns; ++r) {
        reference = std::min(reference, ReadEveryField(*clean));
        for (int dirty = 0; dirty < 2; ++dirty)
            for (int kind = 0; kind < 2; ++kind) {
                subs[0]->DataBase = dirty ? load(1) : std::move(clean);
                manager.Results().clear();
                const auto t0 = Clock::now();
                manager.RunRules(*rules[kind], *subs[0]->DataBase, run, quiet);
                TOutcome& o = outcome[kind][dirty];
                o.seconds = std::min(o.seconds, Seconds(t0));
                o.findings = manager.Results().size();
                if (!dirty)
                    clean = std::move(subs[0]->DataBase);
                if (!dirty && o.findings != 0) {
                    const auto& [table, f] = manager.Results().front();
                    std::fprintf(stderr, "the clean project has %zu findings, the first %s %s row %d: %s / %s\n",
                                 o.findings, table.c_str(), f->CheckType.c_str(), f->RowId, f->Value.c_str(),
                                 f->CalValue.c_str());
                    return 1;
                }
            }
    }
    for (int kind = 0; kind < 2; ++kind)
        if (outcome[kind][1].findings < static_cast<std::size_t>(rows) / 2) {
            std::fprintf(stderr, "the dirty project has only %zu findings\n", outcome[kind][1].findings);
            return 1;
        }

    std::printf("%-40s %14s %6s %10s\n", "benchmark", "figure", "unit", "ratio");
    std::printf("%-40s %14d %6s %10s\n", "bill rows", rows, "rows", "");
    std::printf("%-40s %14zu %6s %10s\n", "computational findings, dirty", outcome[0][1].findings, "", "");
    std::printf("%-40s %14zu %6s %10s\n", "normative findings, dirty", outcome[1][1].findings, "", "");
    std::printf("%-40s %14.3f %6s %10s\n", "reading every bill field (reference)", reference, "s", "");
    const char* labels[2][2] = {{"computational rules, clean vs reference", "computational rules, dirty vs reference"},
                                {"normative rules, clean vs reference", "normative rules, dirty vs reference"}};
    for (int kind = 0; kind < 2; ++kind)
        for (int dirty = 0; dirty < 2; ++dirty)
            std::printf("%-40s %14.3f %6s %10.2f\n", labels[kind][dirty], outcome[kind][dirty].seconds, "s",
                        outcome[kind][dirty].seconds / reference);
    return 0;
}
