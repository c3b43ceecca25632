#include "reports/u_ResourceReports.h"

#include "reports/u_ReportRows.h"

#include <string>
#include <unordered_map>

namespace kv {

using namespace rows;

namespace {

// UID to 备注 of a resource row: the fields every resource form shows.
std::vector<TReportValue> Head(const TRCJUnitRecord& r) {
    std::vector<TReportValue> row{Uid(r.UID),  Int(r.FlagLock), Text(r.OrdCode), Text(r.Code),        Text(r.Name),
                                  Text(r.Spe), Text(r.Unit),    r.Quantity,      r.Price,             r.LimitedPrice,
                                  r.MaterialsBC, Text(r.TC),    Text(r.Remark)};
    row.resize(19);
    return row;
}

// Fields of the resource forms behind 备注, by index.
enum { kUnitPrice = 8, kLimit = 9, kPriceDifference = 10, kSpecial = 11, kSupplyPrice = 13, kBudgetPrice = 14,
       kSupplyCondition = 15, kResourceClass = 16, kTenderProvided = 17, kEvaluated = 18 };

// A client-supplied material: UID to 数量, 特材, 备注 and the supply terms.
std::vector<TReportValue> SuppliedMaterial(const TRCJUnitRecord& r) {
    std::vector<TReportValue> row = Head(r);
    row[kUnitPrice] = row[kLimit] = row[kPriceDifference] = {};
    row[kSupplyPrice] = r.SupplyPrice;
    row[kBudgetPrice] = r.YSPrice;
    row[kSupplyCondition] = Text(r.SupplyCondition);
    return row;
}

void FillSummaryRows(TReportDataSet& ds, const TRCJUnitDataList& list, bool markedOnly) {
    for (int i = 0; i < list.Count(); ++i) {
        const TRCJUnitRecord& r = list.Items(i)->R();
        if (markedOnly && !r.ResourceMark)
            continue;
        auto& row = ds.rows.emplace_back(Head(r));
        row[kResourceClass] = Text(r.ResourceType);
    }
}

} // namespace

void TRCJBaseReport::FillDataSet(TReportDataSet& ds) {
    ds.fields = {"UID",  "FlagLock", "序号",     "编码",   "材料名称", "型号规格", "计量单位",
                 "数量", "单价",     "限价",     "材料补差", "特材",   "备注",     "供应单价",
                 "预算价", "供应条件", "人材机类别", "IsZBCL", "IsPSCLORSB"};
    FillRows(ds);
}

void TZYCLReport::FillRows(TReportDataSet& ds) {
    const TRCJUnitDataList& list = TableOf(subProject_, &TKVDataBase::ZYCL);
    for (int i = 0; i < list.Count(); ++i) {
        const TRCJUnitRecord& r = list.Items(i)->R();
        auto& row = ds.rows.emplace_back(Head(r));
        row[kTenderProvided] = Flag(r.TenderProvided);
        row[kEvaluated] = Flag(r.InEvaluation);
    }
    if (list.Count() == 0)
        AppendBlanks(ds, 21);
}

void TCJHZReport::FillRows(TReportDataSet& ds) {
    const TRCJUnitDataList& list = TableOf(subProject_, &TKVDataBase::CJHZ);
    FillSummaryRows(ds, list, false);
    if (list.Count() == 0)
        AppendBlanks(ds, 21, "特材", std::string("电"));
}

void TDFSReport::FillRows(TReportDataSet& ds) {
    const TRCJUnitDataList& list = TableOf(subProject_, &TKVDataBase::CJHZ);
    FillSummaryRows(ds, list, true);
    // A summary without marked rows gives none.
    if (list.Count() == 0)
        AppendBlanks(ds, 15, "特材", std::string("电"));
}

void TJGCLReport::FillRows(TReportDataSet& ds) {
    const TRCJUnitDataList& list = TableOf(subProject_, &TKVDataBase::JGCL);
    for (int i = 0; i < list.Count(); ++i)
        ds.rows.push_back(SuppliedMaterial(list.Items(i)->R()));
    if (list.Count() == 0)
        AppendBlanks(ds, 21);
}

void TJGJXReport::FillRows(TReportDataSet& ds) {
    const TRCJUnitDataList& list = TableOf(subProject_, &TKVDataBase::JGJX);
    for (int i = 0; i < list.Count(); ++i) {
        auto& row = ds.rows.emplace_back(Head(list.Items(i)->R()));
        row[kPriceDifference] = row[kSpecial] = {};
    }
    if (list.Count() == 0)
        AppendBlanks(ds, 21);
}

void TJGCLANDJGJX::FillRows(TReportDataSet& ds) {
    const TRCJUnitDataList& materials = TableOf(subProject_, &TKVDataBase::JGCL);
    const TRCJUnitDataList& machines = TableOf(subProject_, &TKVDataBase::JGJX);
    for (int i = 0; i < materials.Count(); ++i)
        ds.rows.push_back(SuppliedMaterial(materials.Items(i)->R()));
    // A machine's price stands for both its supply price and its budget price.
    for (int i = 0; i < machines.Count(); ++i) {
        const TRCJUnitRecord& r = machines.Items(i)->R();
        auto& row = ds.rows.emplace_back(SuppliedMaterial(r));
        row[kSupplyPrice] = row[kBudgetPrice] = r.Price;
    }
    if (materials.Count() == 0)
        AppendBlanks(ds, 21);
}

// ---- a main data set with a price list ---------------------------------------------

void TOthersReport::FillDataSets(TReportData& data) {
    TReportDataSet main, prices;
    main.name = kMain;
    prices.name = kPriceList;
    Fill(main, prices);
    data.dataSets.push_back(std::move(main));
    data.dataSets.push_back(std::move(prices));
}

void TOthersReport::FillDataSet(TReportDataSet& dataSet) {
    TReportData data;
    FillDataSets(data);
    dataSet = std::move(data.dataSets.front());
}

void TConstructReport::Fill(TReportDataSet& main, TReportDataSet& prices) {
    main.fields = {"UID",  "FlagLock", "序号", "编码", "机械名称", "型号规格", "一类费用", "人工",
                   "汽油", "柴油",     "电",   "风",   "水",       "煤",       "木柴",     "二类费用",
                   "合计", "补差",     "折旧费", "维修费", "安拆费", "标记",   "备注"};
    const TConstructDataList& list = TableOf(subProject_, &TKVDataBase::JXTB);
    for (int i = 0; i < list.Count(); ++i) {
        const TConstructRecord& r = list.Items(i)->R();
        // A code "01001#2" names a variant of machine 01001.
        std::string code = r.Code.Get();
        code = code.substr(0, code.find('#'));
        main.rows.push_back({Uid(r.UID),         Int(r.FlagLock), Text(r.OrdCode),  std::move(code), Text(r.Name),
                             Text(r.Spe),         r.FirstKindCost, r.Labour,         r.Gasoline,      r.Diesel,
                             r.Electricity,       r.Wind,          r.Water,          r.Coal,          r.Firewood,
                             r.SecondKindCost,    r.Total,         r.MachineBC,      r.Depreciation,  r.Service,
                             r.Installation,      Int(r.Mark),     Text(r.Remark)});
    }
    if (list.Count() == 0)
        AppendBlanks(main, 13);
    prices.fields = {"UID", "FlagLock", "编码", "单位", "限价"};
    const TConstructCLDataList& materials = TableOf(subProject_, &TKVDataBase::JXTBCL);
    for (int i = 0; i < materials.Count(); ++i) {
        const TConstructCLRecord& r = materials.Items(i)->R();
        prices.rows.push_back({Uid(r.UID), Int(r.FlagLock), Text(r.Code), Text(r.Unit), r.LimitedPrice});
    }
}

void TPHBReport::Fill(TReportDataSet& main, TReportDataSet& prices) {
    main.fields = {"UID", "FlagLock", "序号", "编码", "混凝土强度", "水泥强度", "级配", "水灰比", "水泥",
                   "砂",  "石",       "水",   "粉煤灰", "外加剂",   "单价",     "补差", "备注"};
    const TPHBCalDataList& list = TableOf(subProject_, &TKVDataBase::PHB);
    for (int i = 0; i < list.Count(); ++i) {
        const TPHBRecord& r = list.Items(i)->R();
        main.rows.push_back({Uid(r.UID), Int(r.FlagLock), Text(r.OrdCode), Text(r.Code), Text(r.ConcreteStrength),
                             Text(r.CementStrength), Text(r.Grading), Text(r.WaterCementRatio), r.Cement, r.Sand,
                             r.Pebble, r.Water, r.Admixture, r.Additive, r.Price, r.ConcreteBC, Text(r.Remark)});
    }
    if (list.Count() == 0)
        AppendBlanks(main, 11);
    // A material is named by the first resource of its code.
    const TRCJUnitDataList& resources = TableOf(subProject_, &TKVDataBase::CJHZ);
    std::unordered_map<std::string_view, const TRCJUnitRecord*> byCode;
    for (int i = 0; i < resources.Count(); ++i)
        byCode.try_emplace(resources.Items(i)->R().Code.Raw(), &resources.Items(i)->R());
    prices.fields = {"UID", "FlagLock", "编码", "单位", "名称", "限价", "补差"};
    const TPHBCLDataList& materials = TableOf(subProject_, &TKVDataBase::PHBCL);
    for (int i = 0; i < materials.Count(); ++i) {
        const TPHBCLRecord& r = materials.Items(i)->R();
        const auto named = byCode.find(r.Code.Raw());
        prices.rows.push_back({Uid(r.UID), Int(r.FlagLock), Text(r.Code), Text(r.Unit),
                               named == byCode.end() ? std::string() : named->second->Name.Get(), r.LimitedPrice,
                               r.MaterialsBC});
    }
}

} // namespace kv
