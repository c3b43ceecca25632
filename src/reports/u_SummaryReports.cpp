#include "reports/u_SummaryReports.h"

#include "reports/u_ReportRows.h"

#include <string_view>

namespace kv {

using namespace rows;

namespace {

// Fields of the summary forms, by index.
enum { kName = 3, kVariable = 7 };

bool TextIs(const TReportValue& v, std::string_view text) {
    const auto* s = std::get_if<std::string>(&v);
    return s && *s == text;
}

// Two empty rows at `at` (at the end when it is the row count).
void InsertRoom(TReportDataSet& ds, std::size_t at) {
    const std::vector<TReportValue> blank(ds.fields.size());
    ds.rows.insert(ds.rows.begin() + static_cast<std::ptrdiff_t>(at), 2, blank);
}

} // namespace

// ---- summary tables ------------------------------------------------------------

void TOOUnitBaseReport::FillDataSet(TReportDataSet& ds) {
    ds.fields = {"UID", "FlagLock", "序号", "项目名称", "单位", "备注", "合计", "引用号", "数量", "单价", "型号规格",
                 "Level"};
    FillRows(ds);
}

std::vector<TReportValue> TOOUnitBaseReport::SummaryRow(const TOOUnitRecord& r) {
    return {Uid(r.UID),   Int(r.FlagLock), Text(r.OrdCode), Text(r.Name), Text(r.Unit), Text(r.Remark),
            r.Total,      Text(r.Variable), {},             {},           Text(r.Spe),  Int(r.Level)};
}

void TGCHZReport::FillRows(TReportDataSet& ds) {
    const TOOUnitDataList& list = TableOf(subProject_, &TKVDataBase::GCHZ);
    for (int i = 0; i < list.Count(); ++i)
        ds.rows.push_back(SummaryRow(list.Items(i)->R()));
    if (list.Count() == 0)
        AppendBlanks(ds, 21);
}

void TQTXMReport::FillRows(TReportDataSet& ds) {
    const TOOUnitDataList& list = TableOf(subProject_, &TKVDataBase::QTXM);
    for (int i = 0; i < list.Count(); ++i) {
        const TOOUnitRecord& r = list.Items(i)->R();
        ds.rows.push_back({Uid(r.UID), Int(r.FlagLock), Text(r.OrdCode), Text(r.Name), Text(r.Unit), Text(r.Remark),
                           r.Total, Text(r.Variable), Text(r.Quantity), r.Price, {}, Int(r.Level)});
    }
    if (list.Count() == 0)
        AppendBlanks(ds, 21);
}

void TLXXMReport::FillRows(TReportDataSet& ds) {
    const TOOUnitDataList& list = TableOf(subProject_, &TKVDataBase::LXXM);
    for (int i = 0; i < list.Count(); ++i) {
        const TOOUnitRecord& r = list.Items(i)->R();
        ds.rows.push_back({Uid(r.UID), Int(r.FlagLock), Text(r.OrdCode), Text(r.Name), Text(r.Unit), Text(r.Remark),
                           r.Total, Text(r.Variable), Text(r.Quantity), r.Price, Text(r.Spe), Int(r.Level)});
    }
    if (list.Count() == 0)
        AppendBlanks(ds, 21);
    // Writing room under a heading directly followed by the next heading,
    // and behind a 机械 heading that ends the form.
    const auto first = [&](std::string_view name) {
        for (std::size_t i = 0; i < ds.rows.size(); ++i)
            if (TextIs(ds.rows[i][kName], name))
                return i;
        return ds.rows.size();
    };
    for (const auto& [heading, next] : {std::pair{"人工", "YSST_LXGZ_CL"}, std::pair{"材料", "YSST_LXGZ_JX"}}) {
        const std::size_t at = first(heading);
        if (at + 1 < ds.rows.size() && TextIs(ds.rows[at + 1][kVariable], next))
            InsertRoom(ds, at + 1);
    }
    if (const std::size_t at = first("机械"); at + 1 == ds.rows.size())
        InsertRoom(ds, ds.rows.size());
}

void TGCZJFBReport::FillRows(TReportDataSet& ds) {
    const TOOUnitDataList& summary = TableOf(subProject_, &TKVDataBase::GCHZ);
    static const std::pair<const char*, TFBFXDataList TKVDataBase::*> bills[] = {
        {"YSST_JZBF_HJ", &TKVDataBase::JZGC},
        {"YSST_JDBF_HJ", &TKVDataBase::JDGC},
        {"YSST_JSBF_HJ", &TKVDataBase::JSGC},
        {"YSST_LSBF_HJ", &TKVDataBase::CSXM}};
    for (int i = 0; i < summary.Count(); ++i) {
        const TOOUnitRecord& r = summary.Items(i)->R();
        ds.rows.push_back(SummaryRow(r));
        const std::string_view variable = r.Variable.Raw();
        for (const auto& [total, member] : bills) {
            if (variable != total)
                continue;
            // The root and the divisions; a 类别 that is no number is left out.
            const TFBFXDataList& bill = TableOf(subProject_, member);
            for (int k = 0; k < bill.Count(); ++k) {
                const TFBFXRecord& b = bill.Items(k)->R();
                int code = 0;
                if (!DecimalCode(b.Type.Raw(), code) || code >= 7)
                    continue;
                ds.rows.push_back({Uid(b.UID), Int(b.FlagLock), Text(b.OrdCode), Text(b.Name), Text(b.Unit),
                                   Text(b.Remark), b.Total, Text(b.Type), {}, {}, Text(b.Attr), 9.0});
            }
        }
        if (variable == "YSST_QTXM_HJ") {
            const TOOUnitDataList& others = TableOf(subProject_, &TKVDataBase::QTXM);
            for (int k = 0; k < others.Count(); ++k)
                ds.rows.push_back(SummaryRow(others.Items(k)->R()));
        }
    }
}

void TGCZJFB_GBZReport::FillRows(TReportDataSet& ds) {
    TGCZJFBReport::FillRows(ds);
    const TOOUnitDataList& dayWork = TableOf(subProject_, &TKVDataBase::LXXM);
    for (int i = 0; i < dayWork.Count(); ++i)
        if (dayWork.Items(i)->R().Variable.Raw() == "YSST_LXGZ_HJ")
            ds.rows.push_back(SummaryRow(dayWork.Items(i)->R()));
}

// ---- prices and rates ----------------------------------------------------------------

void TFSDReport::FillDataSet(TReportDataSet& ds) {
    ds.fields = {"UID", "FlagLock", "序号", "名称", "单位", "计算公式", "合计", "备注"};
    const TFSDDataList& list = Table();
    for (int i = 0; i < list.Count(); ++i) {
        const TFSDRecord& r = list.Items(i)->R();
        ds.rows.push_back({Uid(r.UID), Int(r.FlagLock), Text(r.Code), Text(r.Name), Text(r.Unit), Text(r.Fomulas),
                           r.Total, Text(r.Remark)});
    }
    if (list.Count() == 0)
        AppendBlanks(ds, 21);
}

const TFSDDataList& TFDReport::Table() const { return TableOf(subProject_, &TKVDataBase::FDJ); }
const TFSDDataList& TSDReport::Table() const { return TableOf(subProject_, &TKVDataBase::SDJ); }
const TFSDDataList& TDDReport::Table() const { return TableOf(subProject_, &TKVDataBase::DDJ); }

void TFeeCalReport::FillDataSet(TReportDataSet& ds) {
    ds.fields = {"UID",  "FlagLock", "序号", "费率名称", "措施费上限", "措施费下限", "管理费",
                 "规费", "利润",     "税金", "单价优惠", "费率ID",     "备注",       "引用号"};
    const TFeeCalDataList& list = TableOf(subProject_, &TKVDataBase::FLSZ);
    for (int i = 0; i < list.Count(); ++i) {
        const TFeeCalRecord& r = list.Items(i)->R();
        ds.rows.push_back({Uid(r.UID), Int(r.FlagLock), Text(r.Code), Text(r.Name), r.MeasuresUpper, r.MeasuresLower,
                           r.MeasuresFee, r.IndirectFee, r.ProfitFee, r.TaxesFee, r.Discount, Int(r.RateID),
                           Text(r.Remark), Text(r.Variable)});
    }
    if (list.Count() == 0)
        AppendBlanks(ds, 21);
}

void TSSLReport::FillDataSet(TReportDataSet& ds) {
    ds.fields = {"UID", "FlagLock", "序号", "名称", "单位", "计算公式", "单价", "系数", "合计", "备注"};
    const TSSLDataList& list = TableOf(subProject_, &TKVDataBase::SSL);
    for (int i = 0; i < list.Count(); ++i) {
        const TSSLRecord& r = list.Items(i)->R();
        ds.rows.push_back({Uid(r.UID), Int(r.FlagLock), Text(r.Code), Text(r.Name), Text(r.Unit), Text(r.Fomulas),
                           r.Price, r.Ratio, r.Total, Text(r.Remark)});
    }
    if (list.Count() == 0)
        AppendBlanks(ds, 21);
}

void TSSLGXReport::FillDataSet(TReportDataSet& ds) {
    ds.fields = {"UID", "FlagLock", "序号", "名称", "单价组成", "单价"};
    const TSSLGXDataList& list = TableOf(subProject_, &TKVDataBase::SSLGX);
    for (int i = 0; i < list.Count(); ++i) {
        const TSSLGXRecord& r = list.Items(i)->R();
        ds.rows.push_back({Uid(r.UID), Int(r.FlagLock), Text(r.Code), Text(r.Name), Text(r.Fomulas), r.Price});
    }
    if (list.Count() == 0)
        AppendBlanks(ds, 21);
}

} // namespace kv
