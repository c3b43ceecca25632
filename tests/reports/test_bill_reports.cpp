// The bill reports: which rows each bill form lists, the unit-price
// composition, the norm analyses, the cost breakdown, the evaluated items
// and the divisions summed by name.

#include "data_set_util.h"
#include "reports/u_BillReports.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kv {
namespace {

using test::At;
using test::Num;
using test::Set;
using test::Str;

struct TBillRow {
    std::string kind;
    double total = 0;
    double equipment = 0;
    int deid = 0;
    double ratio = 1;
    std::string name = {};
};

TFBFXDataItem& Add(TFBFXDataList& bill, const TBillRow& row) {
    TFBFXDataItem& item = *bill.Items(bill.Add());
    TFBFXRecord& r = item.R();
    r.Type.Set(row.kind);
    r.Total = row.total;
    r.EquipmentTotal = row.equipment;
    r.DEID = row.deid;
    r.Ratio = row.ratio;
    r.Name.Set(row.name);
    r.RateGroup.Set("stored");
    return item;
}

void AddContent(TFBFXDataItem& item, const std::string& name, const std::string& kind, const std::string& unit = "t",
                double quantity = 1, double price = 1, double limit = 0) {
    TDEHLRecord& c = item.NormContents.Items(item.NormContents.Add())->R();
    c.Name.Set(name);
    c.ResourceType.Set(kind);
    c.Unit.Set(unit);
    c.Quantity = quantity;
    c.Price = price;
    c.LimitedPrice = limit;
}

void AddFee(TFBFXDataItem& item, const std::string& name, double amount, const std::string& formula = "") {
    TDEQFRecord& f = item.FeeLines.Items(item.FeeLines.Add())->R();
    f.Name.Set(name);
    f.Rate = 0;
    f.Total = amount;
    f.Formula.Set(formula);
}

// The data sets of a bill report, their link fields and the main fields in
// the order the forms know them.
TEST(BillReports, DataSetsAndFields) {
    test::TSubProject sub;
    for (const char* name : {"JZGC", "JDGC", "JSGC", "CSXM", "GCLQD", "GCLQDEX", "QDDE", "JOINPSQD", "GCHZ_SPECIAL_ALL"}) {
        const TReportData data = test::FillByName(name, &sub.db);
        ASSERT_EQ(data.dataSets.size(), 3u) << name;
        EXPECT_EQ(data.dataSets[0].name, "Dataset");
        EXPECT_EQ(data.dataSets[0].fields,
                  (std::vector<std::string>{"UID", "FlagLock", "序号", "项目编码", "类别", "名称", "项目特征", "单位",
                                            "计算公式", "系数", "数量", "建安单价", "建安合价", "设备费单价",
                                            "设备费合价", "人工费", "材料费", "机械费", "其他费", "措施费", "管理费",
                                            "规费", "利润", "材料补差", "人工补差", "税金", "单价优惠", "备注", "变量",
                                            "主要清单", "单价组合", "定额ID", "取费类别", "主要技术条款编码", "ID",
                                            "类型"}))
            << name;
        EXPECT_EQ(data.dataSets[1].name, "frxDatasetDeqf");
        EXPECT_EQ(data.dataSets[1].fields.back(), "PID");
        EXPECT_EQ(data.dataSets[2].name, "frxDatasetDehl");
        EXPECT_EQ(data.dataSets[2].fields,
                  (std::vector<std::string>{"UID", "FlagLock", "序号", "编码", "材料名称", "型号规格", "计量单位", "数量",
                                            "单价", "限价", "备注", "人材机类别", "PID"}));
    }
}

// A bill form lists the kinds 部 清 暂 费 and the codes 1 to 9, codes by
// their names; 类型 holds the code, ID the position in the bill.
TEST(BillReports, BillFormTakesDivisionsAndItems) {
    struct TCase {
        const char* stored;
        bool listed;
        const char* shown;
        double type; // -1: null
    };
    const TCase cases[] = {{"1", true, "根", 1},   {"5", true, "部", 5},  {"7", true, "暂", 7},
                           {"8", true, "清", 8},   {"9", true, "清费", 9}, {"10", false, "", 0},
                           {"11", false, "", 0},   {"0", false, "", 0},  {"清", true, "清", -1},
                           {"部", true, "部", -1}, {"费", true, "费", -1}, {"清费", false, "", 0},
                           {"定", false, "", 0},   {" 8", false, "", 0}};
    test::TSubProject sub;
    for (const TCase& c : cases)
        Add(sub.db.JDGC, {c.stored});
    const TReportDataSet main = test::FillSet("JDGC", &sub.db);
    std::size_t row = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        if (!cases[i].listed)
            continue;
        SCOPED_TRACE(cases[i].stored);
        ASSERT_LT(row, main.rows.size());
        EXPECT_EQ(Str(At(main, row, "类别")), cases[i].shown);
        if (cases[i].type < 0) {
            EXPECT_TRUE(test::IsNull(At(main, row, "类型")));
        } else {
            EXPECT_EQ(Num(At(main, row, "类型")), cases[i].type);
        }
        EXPECT_EQ(Num(At(main, row, "ID")), static_cast<double>(i));
        ++row;
    }
    EXPECT_EQ(row, main.rows.size());
}

// An empty bill prints a grid of empty 清 lines: 12 for the building works,
// 18 for the others.
TEST(BillReports, EmptyBillGivesBlankItemLines) {
    test::TSubProject sub;
    Add(sub.db.JDGC, {"8"}); // another bill's rows do not count
    for (const auto& [name, count] : {std::pair{"JZGC", 12}, std::pair{"CSXM", 18}, std::pair{"JSGC", 18}}) {
        const TReportDataSet main = test::FillSet(name, &sub.db);
        ASSERT_EQ(main.rows.size(), static_cast<std::size_t>(count)) << name;
        for (std::size_t i = 0; i < main.rows.size(); ++i) {
            EXPECT_EQ(Str(At(main, i, "类别")), "清");
            EXPECT_TRUE(test::BlankBut(main, i, "类别"));
        }
    }
}

// 单价组合 of the bill items with both totals non-zero: the norms behind
// them by 定额ID (with a factor other than 1), norms without one as amounts.
TEST(BillReports, UnitPriceComposition) {
    struct TCase {
        const char* what;
        std::vector<TBillRow> rows;
        std::vector<std::string> compositions; // of each row; "stored" when untouched
    };
    const TCase cases[] = {
        {"the two-line example",
         {{"8", 500, 80}, {"10", 10, 5, 12, 1}, {"10", 50, 0, 0, 2}},
         {"安装费：(12)+100\r\n设备费：(12)", "stored", "stored"}},
        {"no installation total",
         {{"8", 0, 80}, {"10", 10, 5, 12}},
         {"stored", "stored"}},
        {"no equipment total",
         {{"9", 100, 0}, {"10", 10, 5, 12}},
         {"stored", "stored"}},
        {"factor, norm fees, negative totals left out",
         {{"9", 100, 10}, {"10", 10, 0, 7, 1.5}, {"11", -1, 3, 8}, {"10", 4, 6, 0, 0.5}},
         {"安装费：(7)*1.5+2\r\n设备费：(8)+3", "stored", "stored", "stored"}},
        {"a provisional sum ends the item",
         {{"8", 100, 10}, {"10", 10, 10, 3}, {"7", 5, 5}, {"10", 10, 10, 4}},
         {"安装费：(3)\r\n设备费：(3)", "stored", "stored", "stored"}},
        {"each item its own norms",
         {{"8", 100, 10}, {"10", 10, 10, 3}, {"8", 1, 1}, {"10", 10, 0, 4}},
         {"安装费：(3)\r\n设备费：(3)", "stored", "安装费：(4)\r\n设备费：", "stored"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::TSubProject sub;
        for (const TBillRow& row : c.rows)
            Add(sub.db.JZGC, row);
        const TReportDataSet main = test::FillSet("GCLQD", &sub.db);
        ASSERT_EQ(main.rows.size(), c.rows.size());
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(Str(At(main, i, "单价组合")), c.compositions[i]) << i;
    }
}

// GCLQD numbers the rows across the four bills and hangs each row's details
// under it; with the building bill empty it adds a 清 and a 定 line with
// empty detail lines.
TEST(BillReports, AnalysisRowsAcrossBillsAndTheirBlanks) {
    test::TSubProject sub;
    Add(sub.db.JDGC, {"2"});
    TFBFXDataItem& item = Add(sub.db.JDGC, {"8"});
    AddContent(item, "人工", "1");
    AddContent(item, "钢筋", "3");
    AddFee(item, "管理费", 5);
    Add(sub.db.CSXM, {"11"});
    const TReportData data = test::FillByName("GCLQD", &sub.db);
    const TReportDataSet& main = Set(data, "Dataset");
    const TReportDataSet& contents = Set(data, "frxDatasetDehl");
    const TReportDataSet& fees = Set(data, "frxDatasetDeqf");
    ASSERT_EQ(main.rows.size(), 5u);
    EXPECT_EQ(Str(At(main, 1, "类别")), "清");
    EXPECT_EQ(Str(At(main, 2, "类别")), "11");
    EXPECT_EQ(Num(At(main, 2, "ID")), 2);
    EXPECT_TRUE(test::IsNull(At(main, 1, "类型")));
    ASSERT_EQ(contents.rows.size(), 2u + 22u);
    EXPECT_EQ(Str(At(contents, 1, "材料名称")), "钢筋");
    EXPECT_EQ(Num(At(contents, 1, "PID")), 1);
    EXPECT_EQ(contents.masterRows[1], 1);
    EXPECT_EQ(Str(At(fees, 0, "费率名称")), "管理费");
    EXPECT_EQ(fees.masterRows[0], 1);
    // The blank 清 and 定 lines, 11 contents and one fee line behind each.
    EXPECT_EQ(Str(At(main, 3, "类别")), "清");
    EXPECT_EQ(Str(At(main, 4, "类别")), "定");
    EXPECT_TRUE(test::BlankBut(main, 4, "类别"));
    ASSERT_EQ(fees.rows.size(), 3u);
    EXPECT_EQ(fees.masterRows, (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(std::count(contents.masterRows.begin(), contents.masterRows.end(), 3), 11);
    EXPECT_EQ(std::count(contents.masterRows.begin(), contents.masterRows.end(), 4), 11);
    EXPECT_TRUE(test::BlankBut(contents, 23));
}

// GCLQDEX: one analysis per norm, the first of its 定额ID over all bills.
TEST(BillReports, NormAnalysisTakesTheFirstNormOfEachId) {
    test::TSubProject sub;
    Add(sub.db.JZGC, {"8"});
    AddContent(Add(sub.db.JZGC, {"10", 1, 0, 12, 1, "first"}), "人工", "1");
    Add(sub.db.JZGC, {"11", 1, 0, 13});
    AddContent(Add(sub.db.JSGC, {"10", 1, 0, 12, 1, "second"}), "钢筋", "3");
    Add(sub.db.JSGC, {"10", 1, 0, 14, 1, "third"});
    const TReportData data = test::FillByName("GCLQDEX", &sub.db);
    const TReportDataSet& main = Set(data, "Dataset");
    ASSERT_EQ(main.rows.size(), 2u);
    EXPECT_EQ(Str(At(main, 0, "名称")), "first");
    EXPECT_EQ(Str(At(main, 0, "类别")), "定");
    EXPECT_EQ(Str(At(main, 1, "名称")), "third");
    EXPECT_EQ(Num(At(main, 1, "ID")), 4);
    EXPECT_EQ(Str(At(main, 0, "单价组合")), "stored");
    const TReportDataSet& contents = Set(data, "frxDatasetDehl");
    ASSERT_EQ(contents.rows.size(), 1u);
    EXPECT_EQ(Str(At(contents, 0, "材料名称")), "人工");
}

TEST(BillReports, BreakdownRounding) {
    struct TCase {
        double value;
        int digits;
        double rounded;
    };
    for (const TCase& c : {TCase{1.00005, 4, 1.0001}, TCase{-1.00005, 4, -1.0001}, TCase{2.5, 0, 3},
                           TCase{-2.5, 0, -3}, TCase{0.12344, 4, 0.1234}, TCase{30.00000000001, 4, 30}})
        EXPECT_DOUBLE_EQ(RoundBreakdown(c.value, c.digits), c.rounded) << c.value;
}

// QDDE: behind each bill row with fee lines and contents, its direct costs,
// then each fee line with the contents it is made of.
TEST(BillReports, CostBreakdown) {
    test::TSubProject sub;
    Add(sub.db.JZGC, {"1"}); // no details: no row
    TFBFXDataItem& item = Add(sub.db.JZGC, {"8", 100, 10});
    AddFee(item, "[人工费]", 10, "200");
    AddFee(item, "材料费", 20, "x");
    AddFee(item, "机械费", 30);
    AddFee(item, "措施费", 4);
    AddFee(item, "未计价装置性材料费", 50);
    AddFee(item, "管理费", 6);
    AddContent(item, "人工", "1", "工日", 3, 12, 10);      // price held to its limit
    AddContent(item, "水泥", "3", "t", 2, 5, 0);            // no limit
    AddContent(item, "其他材料费", "10", "%", 5, 9, 200);   // a share of its limit
    AddContent(item, "其他机械费", "10", "元%", 0, 9, 1.23456); // its limit
    AddContent(item, "挖掘机", "4", "台班", 0.1234567, 1000, 0);
    AddContent(item, "高级工", "13", "工日", 1, 20, 0);
    AddContent(item, "闸门", "6", "t", 1, 7, 0);
    TFBFXDataItem& norm = Add(sub.db.JZGC, {"10", 10, 10, 5});
    AddContent(norm, "人工", "1");
    AddFee(norm, "管理费", 1);
    // Without contents: left out and not part of the composition.
    AddFee(Add(sub.db.JZGC, {"10", 10, 10, 6}), "管理费", 1);

    const TReportData data = test::FillByName("QDDE", &sub.db);
    const TReportDataSet& main = Set(data, "Dataset");
    ASSERT_EQ(main.rows.size(), 2u);
    EXPECT_EQ(Num(At(main, 0, "ID")), 1);
    EXPECT_EQ(Num(At(main, 1, "ID")), 2);
    EXPECT_EQ(Str(At(main, 0, "单价组合")), "安装费：(5)\r\n设备费：(5)");
    const TReportDataSet& rows = Set(data, "frxDatasetDehl");
    struct TLine {
        const char* name;
        const char* unit;
        double quantity, price, amount;
    };
    const TLine expected[] = {
        {"直接费", "", 0, 0, 64},
        {"基本直接费", "", 0, 0, 60},
        {"人工费", "", 0, 200, 10},
        {"人工", "工日", 3, 10, 30},
        {"高级工", "工日", 1, 20, 20},
        {"材料费", "", 0, 0, 20},
        {"水泥", "t", 2, 5, 10},
        {"其他材料费", "%", 5, 200, 10},
        {"机械费", "", 0, 0, 30},
        {"其他机械费", "%", 0, 1.2346, 1.2346},
        {"挖掘机", "台班", 0.123457, 1000, 123.4567},
        {"措施费", "", 0, 0, 4},
        {"未计价装置性材料费", "", 0, 0, 50},
        {"闸门", "t", 1, 7, 7},
        {"其他材料费", "%", 5, 200, 10},
        {"管理费", "", 0, 0, 6},
    };
    // The norm's own breakdown follows: its direct costs and its fee line.
    ASSERT_EQ(rows.rows.size(), std::size(expected) + 3);
    EXPECT_EQ(rows.masterRows.back(), 1);
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(Str(At(rows, i, "材料名称")), expected[i].name);
        EXPECT_EQ(Str(At(rows, i, "计量单位")), expected[i].unit);
        EXPECT_DOUBLE_EQ(Num(At(rows, i, "数量")), expected[i].quantity);
        EXPECT_DOUBLE_EQ(Num(At(rows, i, "单价")), expected[i].price);
        EXPECT_DOUBLE_EQ(Num(At(rows, i, "限价")), expected[i].amount);
        EXPECT_EQ(Num(At(rows, i, "PID")), 1);
        EXPECT_EQ(rows.masterRows[i], 0);
    }
    EXPECT_EQ(Num(At(rows, 0, "FlagLock")), 13);
    EXPECT_EQ(Str(At(rows, 0, "序号")), "1");
    EXPECT_EQ(Str(At(rows, 0, "UID")), "");
}

TEST(BillReports, EvaluatedItemsUnderTheirHeadings) {
    test::TSubProject sub;
    for (const char* kind : {"2", "8", " 清 ", "10", "9"})
        Add(sub.db.JZGC, {kind, 0, 0, 0, 1, std::string("JZ") + kind});
    Add(sub.db.JSGC, {"清费"});
    Add(sub.db.CSXM, {"8"}); // the measures bill is not evaluated
    const TReportDataSet main = test::FillSet("JOINPSQD", &sub.db);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < main.rows.size(); ++i)
        lines.push_back(Str(At(main, i, "序号")) + "|" + Str(At(main, i, "名称")) + "|" + Str(At(main, i, "类别")) +
                        "|" + Str(At(main, i, "变量")));
    EXPECT_EQ(lines, (std::vector<std::string>{"一|建筑工程|<null>|JZGC", "2|JZ8|清|", "3|JZ 清 | 清 |", "5|JZ9|9|",
                                               "二|机电设备及安装工程|<null>|JDGC", "三|金属结构设备及安装工程|<null>|JSGC",
                                               "1||清费|"}));
    EXPECT_EQ(At(main, 0, "主要清单"), TReportValue(true));
    EXPECT_EQ(At(main, 1, "主要清单"), TReportValue(false));
}

TEST(BillReports, FirstLevelDivisionsSummedByName) {
    test::TSubProject sub;
    Add(sub.db.JZGC, {"2", 100, 0, 0, 1, "土方工程"});
    Add(sub.db.JZGC, {"3", 1000, 0, 0, 1, "土方工程"}); // not first-level
    Add(sub.db.JZGC, {"2", 7, 0, 0, 1, "混凝土工程"});
    Add(sub.db.JDGC, {"2", 50, 20, 0, 1, "土方工程"});
    Add(sub.db.CSXM, {"2", 1, 0, 0, 1, "土方工程"}); // not a works bill
    const TReportDataSet main = test::FillSet("GCHZ_SPECIAL_ALL", &sub.db);
    ASSERT_EQ(main.rows.size(), 2u);
    EXPECT_EQ(Str(At(main, 0, "名称")), "土方工程");
    EXPECT_DOUBLE_EQ(Num(At(main, 0, "建安合价")), 170);
    EXPECT_EQ(Str(At(main, 0, "类别")), "2");
    EXPECT_EQ(Str(At(main, 1, "名称")), "混凝土工程");
    EXPECT_TRUE(test::IsNull(At(main, 0, "设备费合价")));
}

} // namespace
} // namespace kv
