#include "reports/u_BillReports.h"

#include "reports/u_ReportRows.h"
#include "core/u_Codec.h"

#include <cmath>
#include <unordered_map>

namespace kv {

using namespace rows;

namespace {

bool Contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

void AppendDetail(TReportDataSet& ds, std::vector<TReportValue> row, int masterRow) {
    ds.rows.push_back(std::move(row));
    ds.masterRows.push_back(masterRow);
}

std::vector<TReportValue> FeeLineRow(const TDEQFRecord& r, int id) {
    return {Uid(r.UID), Int(r.FlagLock), Text(r.OrdCode), Text(r.Name), Text(r.Unit), r.Rate, r.Total,
            Text(r.Remark), static_cast<double>(id)};
}

std::vector<TReportValue> NormContentRow(const TDEHLRecord& r, int id) {
    return {Uid(r.UID), Int(r.FlagLock), Text(r.OrdCode), Text(r.Code),     Text(r.Name),
            Text(r.Spe), Text(r.Unit),   r.Quantity,       r.Price,         r.LimitedPrice,
            Text(r.Remark), Text(r.ResourceType), static_cast<double>(id)};
}

// The unit-price composition along the walk over the bills: a bill item
// with both totals non-zero collects the norms behind it, by 定额ID where
// they have one and as amounts where they have none, and gets the texts
// "安装费：..." and "设备费：..." in its 单价组合.
class TComposition {
public:
    explicit TComposition(TReportDataSet& main) : main_(main) {}

    // A record of the walk, before its row is appended at `row`.
    void Feed(const TFBFXRecord& r, int row) {
        const std::string kind = r.Type.Get();
        const bool norm = kind == "10" || kind == "11";
        if (!norm && pending_ >= 0) {
            Write();
            pending_ = -1;
        }
        if (kind == "8" || kind == "9") {
            if (r.Total != 0 && r.EquipmentTotal != 0) {
                pending_ = row;
                installation_.clear();
                equipment_.clear();
                installationSum_ = equipmentSum_ = 0;
            }
        } else if (norm && pending_ >= 0) {
            if (r.DEID <= 0) {
                if (r.Total > 0)
                    installationSum_ += r.Ratio * r.Total;
                if (r.EquipmentTotal > 0)
                    equipmentSum_ += r.Ratio * r.EquipmentTotal;
            } else {
                const std::string term =
                    "(" + std::to_string(r.DEID) + ")" + (r.Ratio != 1 ? "*" + FloatToStr(r.Ratio) : "");
                if (r.Total > 0)
                    Join(installation_, term);
                if (r.EquipmentTotal > 0)
                    Join(equipment_, term);
            }
        }
    }

    // After the walk.
    void Finish() {
        if (pending_ >= 0)
            Write();
        pending_ = -1;
    }

private:
    static void Join(std::string& text, const std::string& part) { text += (text.empty() ? "" : "+") + part; }

    void Write() {
        if (installationSum_ > 0)
            Join(installation_, FloatToStr(installationSum_));
        if (equipmentSum_ > 0)
            Join(equipment_, FloatToStr(equipmentSum_));
        main_.rows[static_cast<std::size_t>(pending_)][TFBFXBaseReport::kRateGroup] =
            "安装费：" + installation_ + "\r\n" + "设备费：" + equipment_;
    }

    TReportDataSet& main_;
    int pending_ = -1; // the main row of the bill item collecting, or none
    std::string installation_, equipment_;
    double installationSum_ = 0, equipmentSum_ = 0;
};

} // namespace

double RoundBreakdown(double value, int digits) {
    value += value >= 0 ? 0.0000001 : -0.0000001;
    const double factor = std::pow(10.0, digits);
    return std::nearbyint(value * factor) / factor;
}

// ---- the base -----------------------------------------------------------------

void TFBFXBaseReport::FillDataSets(TReportData& data) {
    TReportDataSet main = DataSet(kMain, {"UID", "FlagLock", "序号", "项目编码", "类别", "名称", "项目特征", "单位",
                                          "计算公式", "系数", "数量", "建安单价", "建安合价", "设备费单价",
                                          "设备费合价", "人工费", "材料费", "机械费", "其他费", "措施费", "管理费",
                                          "规费", "利润", "材料补差", "人工补差", "税金", "单价优惠", "备注",
                                          "变量", "主要清单", "单价组合", "定额ID", "取费类别",
                                          "主要技术条款编码", "ID", "类型"});
    TReportDataSet feeLines =
        DataSet(kFeeLines, {"UID", "FlagLock", "序号", "费率名称", "单位", "费率值", "金额", "备注", "PID"});
    TReportDataSet normContents = DataSet(kNormContents, {"UID", "FlagLock", "序号", "编码", "材料名称", "型号规格",
                                                          "计量单位", "数量", "单价", "限价", "备注", "人材机类别",
                                                          "PID"});
    TSets sets{main, feeLines, normContents};
    FillBill(sets);
    data.dataSets.push_back(std::move(main));
    data.dataSets.push_back(std::move(feeLines));
    data.dataSets.push_back(std::move(normContents));
}

void TFBFXBaseReport::FillDataSet(TReportDataSet& dataSet) {
    TReportData data;
    FillDataSets(data);
    dataSet = std::move(data.dataSets.front());
}

std::vector<const TFBFXDataList*> TFBFXBaseReport::AllBills() const {
    return {&OneBill(&TKVDataBase::JZGC), &OneBill(&TKVDataBase::JDGC), &OneBill(&TKVDataBase::JSGC),
            &OneBill(&TKVDataBase::CSXM)};
}

const TFBFXDataList& TFBFXBaseReport::OneBill(TFBFXDataList TKVDataBase::*bill) const {
    return TableOf(subProject_, bill);
}

std::vector<TReportValue> TFBFXBaseReport::BillRow(const TFBFXRecord& r, std::string kind) {
    return {Uid(r.UID),        Int(r.FlagLock),   Text(r.OrdCode),       Text(r.Code),         std::move(kind),
            Text(r.Name),      Text(r.Attr),      Text(r.Unit),          Text(r.Fomulas),      r.Ratio,
            r.Quantity,        r.Rate,            r.Total,               r.EquipmentRate,      r.EquipmentTotal,
            r.Labor,           r.MaterialCost,    r.MachineCost,         r.Other,              r.Measures,
            r.Overhead,        r.Fees,            r.Profit,              r.Materialreserve,    r.LaborReserve,
            r.Taxes,           r.RatePrivilege,   Text(r.Remark),        Text(r.Variable),     Flag(r.Mainflag),
            Text(r.RateGroup), Int(r.DEID),       Int(r.RateClass),      Text(r.TechnicalTerm), {},
            {}};
}

std::string TFBFXBaseReport::AllBillKind(const std::string& stored) {
    int code = 0;
    if (DecimalCode(stored, code) && (code == 8 || code == 9 || code == 10))
        return RowKindName(std::to_string(code));
    return stored;
}

void TFBFXBaseReport::AppendDetails(TSets& sets, const TFBFXDataItem& item, int id, int masterRow) {
    for (int k = 0; k < item.NormContents.Count(); ++k)
        AppendDetail(sets.normContents, NormContentRow(item.NormContents.Items(k)->R(), id), masterRow);
    for (int k = 0; k < item.FeeLines.Count(); ++k)
        AppendDetail(sets.feeLines, FeeLineRow(item.FeeLines.Items(k)->R(), id), masterRow);
}

void TFBFXBaseReport::AppendAnalysisBlanks(TSets& sets) {
    for (const char* kind : {"清", "定"}) {
        const int master = static_cast<int>(sets.main.rows.size());
        AppendBlank(sets.main)[kKind] = std::string(kind);
        for (int k = 0; k < 11; ++k) {
            AppendBlank(sets.normContents);
            sets.normContents.masterRows.push_back(master);
        }
        AppendBlank(sets.feeLines);
        sets.feeLines.masterRows.push_back(master);
    }
}

void TFBFXBaseReport::FillOneBill(TSets& sets, const TFBFXDataList& bill, int blanks) const {
    for (int i = 0; i < bill.Count(); ++i) {
        const TFBFXRecord& r = bill.Items(i)->R();
        const std::string stored = r.Type.Get();
        int code = 0;
        const bool decimal = DecimalCode(stored, code);
        if (decimal ? (code < 1 || code > 9) : (stored != "部" && stored != "清" && stored != "暂" && stored != "费"))
            continue;
        auto& row = sets.main.rows.emplace_back(BillRow(r, decimal ? RowKindName(std::to_string(code)) : stored));
        row[kId] = static_cast<double>(i);
        // A kind written as text has no code.
        if (decimal)
            row[kType] = static_cast<double>(code);
    }
    if (bill.Count() == 0)
        AppendBlanks(sets.main, blanks, "类别", std::string("清"));
}

// ---- one bill -------------------------------------------------------------------

void TJZGCReport::FillBill(TSets& sets) { FillOneBill(sets, OneBill(&TKVDataBase::JZGC), 12); }
void TJDGCReport::FillBill(TSets& sets) { FillOneBill(sets, OneBill(&TKVDataBase::JDGC), 18); }
void TJSGCReport::FillBill(TSets& sets) { FillOneBill(sets, OneBill(&TKVDataBase::JSGC), 18); }
void TCSXMReport::FillBill(TSets& sets) { FillOneBill(sets, OneBill(&TKVDataBase::CSXM), 18); }

// ---- unit-price composition and analysis -----------------------------------------

bool TGCLQDReport::Takes(const TFBFXRecord&) { return true; }

void TGCLQDReport::FillBill(TSets& sets) {
    TComposition composition(sets.main);
    int id = 0;
    for (const TFBFXDataList* bill : AllBills()) {
        for (int i = 0; i < bill->Count(); ++i, ++id) {
            const TFBFXDataItem& item = *bill->Items(i);
            const TFBFXRecord& r = item.R();
            if (!Takes(r))
                continue;
            const int row = static_cast<int>(sets.main.rows.size());
            if (Composes())
                composition.Feed(r, row);
            sets.main.rows.push_back(BillRow(r, AllBillKind(r.Type.Get())));
            sets.main.rows.back()[kId] = static_cast<double>(id);
            AppendDetails(sets, item, id, row);
        }
    }
    composition.Finish();
    if (OneBill(&TKVDataBase::JZGC).Count() == 0)
        AppendAnalysisBlanks(sets);
}

void TGCLQDEXReport::FillBill(TSets& sets) {
    seen_.clear();
    TGCLQDReport::FillBill(sets);
}

bool TGCLQDEXReport::Takes(const TFBFXRecord& r) {
    return r.Type.Raw() == "10" && seen_.insert(r.DEID).second;
}

// ---- cost breakdown ----------------------------------------------------------------

namespace {

// What the breakdown shows of a norm content: quantity to 6 decimals; a
// price held to its limit; percentages of their limit.
std::vector<TReportValue> BreakdownContentRow(const TDEHLRecord& r, const std::string& unit, int id) {
    std::vector<TReportValue> row = NormContentRow(r, id);
    double price = 0, amount = 0;
    const double quantity = r.Quantity;
    if (!Contains(unit, "%")) {
        price = r.LimitedPrice != 0 && r.Price > r.LimitedPrice ? r.LimitedPrice : r.Price;
        amount = RoundBreakdown(price * quantity, 4);
    } else {
        price = RoundBreakdown(r.LimitedPrice, 4);
        amount = quantity != 0 ? RoundBreakdown(quantity * r.LimitedPrice / 100, 4) : price;
        row[6] = std::string("%");
    }
    row[7] = RoundBreakdown(quantity, 6);
    row[8] = price;
    row[9] = amount;
    return row;
}

std::string WithoutBrackets(std::string name) {
    std::erase_if(name, [](char c) { return c == '[' || c == ']'; });
    return name;
}

} // namespace

void TQDDEReport::FillBill(TSets& sets) {
    TComposition composition(sets.main);
    // Per norm content of the current record: its class, name and unit;
    // and whether the current fee line lists it already.
    std::vector<std::string> classes, names, units;
    std::vector<char> listed;
    int id = 0;
    for (const TFBFXDataList* bill : AllBills()) {
        for (int i = 0; i < bill->Count(); ++i, ++id) {
            const TFBFXDataItem& item = *bill->Items(i);
            const TFBFXRecord& r = item.R();
            if (item.NormContents.Count() == 0 || item.FeeLines.Count() == 0)
                continue;
            const int master = static_cast<int>(sets.main.rows.size());
            composition.Feed(r, master);
            sets.main.rows.push_back(BillRow(r, AllBillKind(r.Type.Get())));
            sets.main.rows.back()[kId] = static_cast<double>(id);

            // 直接费 and 基本直接费: labour, materials (not the unpriced
            // installation materials) and machines, the first with the
            // measures too.
            double direct = 0, basic = 0;
            for (int k = 0; k < item.FeeLines.Count(); ++k) {
                const TDEQFRecord& fee = item.FeeLines.Items(k)->R();
                const std::string name = fee.Name.Get();
                const bool costs = Contains(name, "人工费") ||
                                   (Contains(name, "材料费") && !Contains(name, "未计价装置性材料费")) ||
                                   Contains(name, "机械费");
                if (costs || Contains(name, "措施费"))
                    direct += fee.Total;
                if (costs)
                    basic += fee.Total;
            }
            for (const auto& [name, sum] : {std::pair{"直接费", direct}, std::pair{"基本直接费", basic}})
                AppendDetail(sets.normContents,
                             {std::string(), 13.0, std::string("1"), std::string(), std::string(name), std::string(),
                              std::string(), 0.0, 0.0, sum, std::string(), std::string(), static_cast<double>(id)},
                             master);

            const int contents = item.NormContents.Count();
            classes.resize(static_cast<std::size_t>(contents));
            names.resize(static_cast<std::size_t>(contents));
            units.resize(static_cast<std::size_t>(contents));
            for (int k = 0; k < contents; ++k) {
                const TDEHLRecord& c = item.NormContents.Items(k)->R();
                classes[static_cast<std::size_t>(k)] = c.ResourceType.Get();
                names[static_cast<std::size_t>(k)] = c.Name.Get();
                units[static_cast<std::size_t>(k)] = c.Unit.Get();
            }
            for (int k = 0; k < item.FeeLines.Count(); ++k) {
                const TDEQFRecord& fee = item.FeeLines.Items(k)->R();
                const std::string name = fee.Name.Get();
                double base = 0;
                if (!ParseDouble(fee.Formula.Get(), base))
                    base = 0;
                AppendDetail(sets.normContents,
                             {Uid(fee.UID), Int(fee.FlagLock), Text(fee.OrdCode), std::string(),
                              WithoutBrackets(name), std::string(), Text(fee.Unit), fee.Rate, base, fee.Total,
                              Text(fee.Remark), std::string(), static_cast<double>(id)},
                             master);
                // The contents this fee line is made of, by their class.
                listed.assign(static_cast<std::size_t>(contents), 0);
                const auto take = [&](auto matches) {
                    for (int c = 0; c < contents; ++c) {
                        const auto n = static_cast<std::size_t>(c);
                        if (listed[n] || !matches(classes[n], names[n]))
                            continue;
                        listed[n] = 1;
                        AppendDetail(sets.normContents,
                                     BreakdownContentRow(item.NormContents.Items(c)->R(), units[n], id), master);
                    }
                };
                const auto in = [](const std::string& kind, std::initializer_list<const char*> list) {
                    for (const char* k : list)
                        if (kind == k)
                            return true;
                    return false;
                };
                const bool unpriced = Contains(name, "未计价装置性材料费");
                if (Contains(name, "人工费"))
                    take([&](const std::string& k, const std::string&) { return in(k, {"1", "13"}); });
                if (Contains(name, "机械费"))
                    take([&](const std::string& k, const std::string& n) {
                        return in(k, {"4", "8", "15"}) || (k == "10" && Contains(n, "机械费"));
                    });
                if (Contains(name, "材料费") && !unpriced)
                    take([&](const std::string& k, const std::string&) {
                        return !in(k, {"1", "13", "4", "8", "15", "6", "7", "10"});
                    });
                if (unpriced)
                    take([&](const std::string& k, const std::string&) { return in(k, {"6", "7"}); });
                if (Contains(name, "材料费"))
                    take([&](const std::string& k, const std::string& n) { return k == "10" && Contains(n, "材料费"); });
            }
        }
    }
    composition.Finish();
    if (OneBill(&TKVDataBase::JZGC).Count() == 0)
        AppendAnalysisBlanks(sets);
}

// ---- evaluated items -------------------------------------------------------------------

void TJOINPSQDItemsReport::FillBill(TSets& sets) {
    static const struct {
        TFBFXDataList TKVDataBase::*bill;
        const char *number, *name, *variable;
    } headings[] = {{&TKVDataBase::JZGC, "一", "建筑工程", "JZGC"},
                    {&TKVDataBase::JDGC, "二", "机电设备及安装工程", "JDGC"},
                    {&TKVDataBase::JSGC, "三", "金属结构设备及安装工程", "JSGC"}};
    for (const auto& h : headings) {
        auto& heading = AppendBlank(sets.main);
        heading[kOrdCode] = std::string(h.number);
        heading[kName] = std::string(h.name);
        heading[kVariable] = std::string(h.variable);
        heading[kMainFlag] = true;
        const TFBFXDataList& bill = OneBill(h.bill);
        for (int i = 0; i < bill.Count(); ++i) {
            const TFBFXRecord& r = bill.Items(i)->R();
            const std::string stored = r.Type.Get();
            const std::string_view kind = TrimBlanks(stored);
            int code = 0;
            const bool decimal = DecimalCode(kind, code);
            if (!(kind == "清" || kind == "清费" || (decimal && (code == 8 || code == 9))))
                continue;
            auto& row = sets.main.rows.emplace_back(BillRow(r, decimal && code == 8 ? std::string("清") : stored));
            row[kOrdCode] = std::to_string(i + 1);
        }
    }
}

// ---- first-level divisions by name -------------------------------------------------------

void TGCHZ_SpecialAllReport::FillBill(TSets& sets) {
    std::vector<TFBFXItem> groups;
    std::unordered_map<std::string, std::size_t> byName;
    bool any = false;
    for (auto bill : {&TKVDataBase::JZGC, &TKVDataBase::JDGC, &TKVDataBase::JSGC}) {
        const TFBFXDataList& list = OneBill(bill);
        any = any || list.Count() > 0;
        for (int i = 0; i < list.Count(); ++i) {
            const TFBFXRecord& r = list.Items(i)->R();
            if (r.Type.Raw() != "2")
                continue;
            const double total = r.Total + r.EquipmentTotal;
            std::string name = r.Name.Get();
            const auto [it, first] = byName.try_emplace(name, groups.size());
            if (first)
                groups.push_back({r.Code.Get(), std::move(name), r.Type.Get(), total});
            else
                groups[it->second].total += total;
        }
    }
    for (const TFBFXItem& g : groups) {
        auto& row = AppendBlank(sets.main);
        row[kCode] = g.code;
        row[kKind] = g.kind;
        row[kName] = g.name;
        row[kTotal] = g.total;
    }
    if (!any)
        AppendBlanks(sets.main, 12);
}

} // namespace kv
