#pragma once
// The reports over the summary tables (cost summary, other items, day
// work, the summary with the bills' divisions), the utility prices, the
// rate settings and the sand-and-gravel prices: one row per record, blank
// lines for an empty table.

#include "reports/u_ReportBase.h"

#include <vector>

namespace kv {

// The summary forms: 序号, 项目名称, 单位, 备注, 合计, 引用号, 数量 (text),
// 单价, 型号规格 and Level of the summary tables.
class TOOUnitBaseReport : public TReportBase {
public:
    void FillDataSet(TReportDataSet& dataSet) override;

protected:
    virtual void FillRows(TReportDataSet& dataSet) = 0;
    // A row as the cost summary fills it (no 数量 and 单价).
    static std::vector<TReportValue> SummaryRow(const TOOUnitRecord& r);
};

class TGCHZReport : public TOOUnitBaseReport {
protected:
    void FillRows(TReportDataSet& dataSet) override;
};

class TQTXMReport : public TOOUnitBaseReport {
protected:
    void FillRows(TReportDataSet& dataSet) override;
};

// Day work, with writing room under the 人工 and 材料 headings that have no
// rows and behind a last 机械 heading.
class TLXXMReport : public TOOUnitBaseReport {
protected:
    void FillRows(TReportDataSet& dataSet) override;
};

// The cost summary with the root and division rows of each bill under the
// bill's total and the other items under theirs.
class TGCZJFBReport : public TOOUnitBaseReport {
protected:
    void FillRows(TReportDataSet& dataSet) override;
};

// The same, followed by the day-work total.
class TGCZJFB_GBZReport : public TGCZJFBReport {
protected:
    void FillRows(TReportDataSet& dataSet) override;
};

// Compressed-air, water and electricity prices.
class TFSDReport : public TReportBase {
public:
    void FillDataSet(TReportDataSet& dataSet) override;

protected:
    virtual const TFSDDataList& Table() const = 0;
};

class TFDReport : public TFSDReport {
protected:
    const TFSDDataList& Table() const override;
};
class TSDReport : public TFSDReport {
protected:
    const TFSDDataList& Table() const override;
};
class TDDReport : public TFSDReport {
protected:
    const TFSDDataList& Table() const override;
};

// 费率设置表.
class TFeeCalReport : public TReportBase {
public:
    void FillDataSet(TReportDataSet& dataSet) override;
};

// Sand-and-gravel prices.
class TSSLReport : public TReportBase {
public:
    void FillDataSet(TReportDataSet& dataSet) override;
};

// Sand-and-gravel processes.
class TSSLGXReport : public TReportBase {
public:
    void FillDataSet(TReportDataSet& dataSet) override;
};

} // namespace kv
