#pragma once
// The reports over the bills of works: the bill forms, the unit-price
// composition and analysis forms, the evaluated items and the summary of
// first-level divisions. Each fills a main data set of bill rows and two
// detail sets ("frxDatasetDeqf" fee lines, "frxDatasetDehl" norm contents)
// whose rows name their main row by PID = ID.

#include "reports/u_ReportBase.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace kv {

class TFBFXBaseReport : public TReportBase {
public:
    void FillDataSets(TReportData& data) override;
    void FillDataSet(TReportDataSet& dataSet) override; // the main set alone

    // Indexes of the main fields that some reports write themselves.
    enum TMainField {
        kOrdCode = 2, kCode = 3, kKind = 4, kName = 5, kTotal = 12, kVariable = 28, kMainFlag = 29,
        kRateGroup = 30, kId = 34, kType = 35
    };

protected:
    struct TSets {
        TReportDataSet& main;
        TReportDataSet& feeLines;
        TReportDataSet& normContents;
    };
    virtual void FillBill(TSets& sets) = 0;

    // The four bills in their walk order (empty lists without a database).
    std::vector<const TFBFXDataList*> AllBills() const;
    const TFBFXDataList& OneBill(TFBFXDataList TKVDataBase::*bill) const;
    // One bill's rows of kinds 部 清 暂 费 and codes 1 to 9; `blanks` rows
    // of 类别 清 when the bill is empty.
    void FillOneBill(TSets& sets, const TFBFXDataList& bill, int blanks) const;
    // A main row with every field from the record and 类别 `kind`; ID and
    // 类型 null.
    static std::vector<TReportValue> BillRow(const TFBFXRecord& r, std::string kind);
    // The 类别 shown by the reports over all bills: codes 8, 9 and 10 by
    // their names, anything else as stored.
    static std::string AllBillKind(const std::string& stored);
    // The record's fee lines and norm contents behind main row `masterRow`.
    static void AppendDetails(TSets& sets, const TFBFXDataItem& item, int id, int masterRow);
    // The blank rows of the analysis forms when the building bill is empty:
    // a 清 and a 定 row, each with 11 norm-content lines and one fee line.
    static void AppendAnalysisBlanks(TSets& sets);
};

// 建筑工程 and the other bill forms: one bill's items and divisions.
class TJZGCReport : public TFBFXBaseReport {
protected:
    void FillBill(TSets& sets) override;
};
class TJDGCReport : public TFBFXBaseReport {
protected:
    void FillBill(TSets& sets) override;
};
class TJSGCReport : public TFBFXBaseReport {
protected:
    void FillBill(TSets& sets) override;
};
class TCSXMReport : public TFBFXBaseReport {
protected:
    void FillBill(TSets& sets) override;
};

// 工程量清单单价组织表: every row of the four bills with its details, and
// the unit-price composition written into the qualifying bill items.
class TGCLQDReport : public TFBFXBaseReport {
protected:
    void FillBill(TSets& sets) override;
    // Whether a record of the walk gets a row.
    virtual bool Takes(const TFBFXRecord& r);
    virtual bool Composes() const { return true; }
};

// 单价计算表: the first norm of each 定额ID across the bills.
class TGCLQDEXReport : public TGCLQDReport {
protected:
    void FillBill(TSets& sets) override;
    bool Takes(const TFBFXRecord& r) override;
    bool Composes() const override { return false; }

private:
    std::unordered_set<int> seen_; // 定额IDs taken
};

// 清单定额: the rows that have both details, each with its direct costs,
// its fee lines and the norm contents each fee line is made of.
class TQDDEReport : public TFBFXBaseReport {
protected:
    void FillBill(TSets& sets) override;
};

// 参与评审的清单条目: the bill items of the three works bills under their headings.
class TJOINPSQDItemsReport : public TFBFXBaseReport {
protected:
    void FillBill(TSets& sets) override;
};

// The group of first-level divisions of one name.
struct TFBFXItem {
    std::string code;  // 项目编码
    std::string name;  // 名称
    std::string kind;  // 类别
    double total = 0;
};

// The cost summary drawn from the bills: first-level divisions summed by name.
class TGCHZ_SpecialAllReport : public TFBFXBaseReport {
protected:
    void FillBill(TSets& sets) override;
};

// The rounding of the cost breakdown: 0.0000001 away from zero, then to
// `digits` decimals with halves to even, so that halves go away from zero.
double RoundBreakdown(double value, int digits);

} // namespace kv
