// The module calculators: stated totals against recomputed ones, the rows
// the variables point at, the other-items quantity texts and the progress
// reports of a calculation.

#include "checks/u_Calculators.h"
#include "test_util.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

namespace kv {
namespace {

class Calculators : public ::testing::Test {
protected:
    TFBFXDataItem* AddBill(TFBFXDataList& list, const char* type, double total,
                           double equipment = 0) {
        TFBFXDataItem* row = list.Items(list.Add());
        row->R().Type.Set(type);
        row->R().Total = total;
        row->R().EquipmentTotal = equipment;
        return row;
    }
    TOOUnitDataItem* AddUnit(TOOUnitDataList& list, const char* key, double total, int level = 0) {
        TOOUnitDataItem* row = list.Items(list.Add());
        row->R().Variable.Set(key);
        row->R().Total = total;
        row->R().Level = level;
        return row;
    }
    void Calculate() { ASSERT_TRUE(vars.Calculate(nullptr, db, {})); }
    double Value(const std::string& name) const {
        const TVariable* v = vars.FindVariable(name);
        if (!v) {
            ADD_FAILURE() << name << " not published";
            return NAN;
        }
        return std::stod(v->Value);
    }
    const TDataItem* RowOf(const std::string& name) const {
        const TVariable* v = vars.FindVariable(name);
        return v ? v->Item : nullptr;
    }

    test::TTempDir dir;
    TKVDataBase db{dir / "sub.dat"};
    TCalculatorManger vars;
};

TEST_F(Calculators, BillRootAgainstItsTopLevelDivisions) {
    TFBFXDataItem* root = AddBill(db.JZGC, "1", 1000, 50);
    AddBill(db.JZGC, "2", 400, 20);
    AddBill(db.JZGC, "3", 7, 7); // a subdivision: counted through its division
    AddBill(db.JZGC, "2", 590, 25);
    AddBill(db.JZGC, "8", 3, 3);
    Calculate();
    EXPECT_EQ(Value("JZBF.JAHJ"), 1000);
    EXPECT_EQ(Value("JZBF.JAHJ~"), 990);
    EXPECT_EQ(Value("JZBF.SBHJ"), 50);
    EXPECT_EQ(Value("JZBF.SBHJ~"), 45);
    const TVariable* sum = vars.FindVariable("JZBF.JAHJ~");
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->Table, "JZBF");
    EXPECT_EQ(sum->Item, root);
    EXPECT_EQ(sum->RowUID, root->R().UID);
    EXPECT_NE(sum->RowUID, TGuidBytes{});
    // The measures bill is read from CSXM under its module name.
    AddBill(db.CSXM, "1", 12);
    Calculate();
    EXPECT_EQ(Value("LSBF.JAHJ"), 12);
    EXPECT_EQ(RowOf("JDBF.JAHJ"), nullptr); // an empty bill: zeros without a row
    EXPECT_EQ(Value("JDBF.JAHJ"), 0);
}

TEST_F(Calculators, AnEmptyDatabasePublishesEveryNameInOrderOnce) {
    std::vector<std::pair<std::string, std::string>> expected;
    for (const char* bill : {"JZBF", "JDBF", "JSBF", "LSBF"})
        for (const char* name : {".JAHJ", ".SBHJ", ".JAHJ~", ".SBHJ~"})
            expected.emplace_back(bill, bill + std::string(name));
    for (const char* name : {"HJ", "HJ~", "HJ~EX", "AQSGFHJ", "AQSGFDJ", "AQSGFSL", "BXFHJ",
                             "BXFHJ~", "BXFDJ", "BXFSL"})
        expected.emplace_back("QTXM", "QTXM." + std::string(name));
    expected.emplace_back("LXGZ", "LXGZ.HJ");
    for (const std::string group : {"RG", "CL", "JX"})
        for (const char* suffix : {"", "~", "~Ex", "~EX"})
            expected.emplace_back("LXGZ", "LXGZ." + group + suffix);

    Calculate();
    Calculate(); // the second run replaces the first one's variables
    std::vector<std::pair<std::string, std::string>> published;
    for (const auto& [table, v] : vars.Variables()) {
        published.emplace_back(table, v->Name);
        EXPECT_EQ(v->Table, table);
        EXPECT_EQ(v->Value, "0") << v->Name;
        EXPECT_EQ(v->Item, nullptr) << v->Name;
    }
    EXPECT_EQ(published, expected);
}

TEST_F(Calculators, ReportsEachCalculatorAndEachRow) {
    AddBill(db.JZGC, "1", 1);
    AddUnit(db.LXXM, "", 1);
    AddUnit(db.LXXM, "", 1);
    std::vector<std::tuple<int, int, std::string>> calls;
    ASSERT_TRUE(vars.Calculate(nullptr, db, [&](int i, int n, const std::string& text) {
        calls.emplace_back(i, n, text);
    }));
    std::vector<std::tuple<int, int, std::string>> expected;
    for (int i = 0; i < 7; ++i) {
        expected.emplace_back(i, 6, "计算初始化...");
        if (i == 0)
            expected.emplace_back(0, 1, "建筑工程模块计算");
        if (i == 6) {
            expected.emplace_back(0, 2, "零星工程模块计算");
            expected.emplace_back(1, 2, "零星工程模块计算");
        }
        expected.emplace_back(i, 6, "模块计算中...");
    }
    EXPECT_EQ(calls, expected);
}

TEST_F(Calculators, SummaryRowsByReferenceKey) {
    TOOUnitDataItem* total = AddUnit(db.GCHZ, "YSST_GCHZ_HJ", 500);
    AddUnit(db.GCHZ, "YSST_JZBF_HJ", 300);
    AddUnit(db.GCHZ, "OTHER", 7);
    AddUnit(db.GCHZ, "YSST_JZBF_HJ", 301);
    Calculate();
    EXPECT_EQ(Value("GCHZ.GCZZJ"), 500);
    EXPECT_EQ(RowOf("GCHZ.GCZZJ"), total);
    EXPECT_EQ(Value("GCHZ.JZBFHJ"), 300); // a key met twice: the first is found
    EXPECT_EQ(vars.FindVariable("GCHZ.LSBFHJ"), nullptr);
    int published = 0;
    for (const auto& [table, v] : vars.Variables())
        published += table == "GCHZ";
    EXPECT_EQ(published, 3);
}

TEST_F(Calculators, OtherItemsTotalsFeeRowsAndQuantityTexts) {
    AddBill(db.JZGC, "1", 1000, 50);
    AddBill(db.JDGC, "1", 200, 30);
    AddUnit(db.QTXM, "", 5, 1); // before the total row: in HJ~ only
    TOOUnitDataItem* total = AddUnit(db.QTXM, "YSST_QTXM_HH", 100, 0);
    TOOUnitDataItem* safety = AddUnit(db.QTXM, "YSST_QTXM_AQSGF", 30, 1);
    safety->R().Unit.Set(" % ");
    safety->R().Price = 1.5;
    safety->R().Quantity.Set("jzbf.hj+[JDBF.AZHJ]");
    TOOUnitDataItem* insurance = AddUnit(db.QTXM, "YSST_QTXM_BXF", 20, 1);
    insurance->R().Unit.Set("元");
    insurance->R().Price = 2;
    insurance->R().Quantity.Set("10*2");
    AddUnit(db.QTXM, "YSST_QTXM_BXF_1", 8, 2);
    AddUnit(db.QTXM, "", 40, 1);
    Calculate();
    const struct {
        const char* name;
        double value;
        const TDataItem* row;
    } cases[] = {
        {"QTXM.HJ", 100, total},
        {"QTXM.HJ~", 103, total},
        {"QTXM.HJ~EX", 90, total},
        {"QTXM.AQSGFHJ", 30, safety},
        {"QTXM.AQSGFDJ", 0.015, safety},
        {"QTXM.AQSGFSL", 1250, safety}, // JZBF.JAHJ + JZBF.SBHJ + JDBF.JAHJ
        {"QTXM.BXFHJ", 20, insurance},
        {"QTXM.BXFHJ~", 8, insurance},
        {"QTXM.BXFDJ", 2, insurance},
        {"QTXM.BXFSL", 20, insurance},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(Value(c.name), c.value) << c.name;
        EXPECT_EQ(RowOf(c.name), c.row) << c.name;
    }
}

TEST_F(Calculators, SporadicWorksGroupsUnderTheirHeadings) {
    AddUnit(db.LXXM, "", 1, 2); // before the first heading: not summed
    TOOUnitDataItem* labour = AddUnit(db.LXXM, "YSST_LXGZ_RG", 60, 1);
    AddUnit(db.LXXM, "", 25, 2);
    TOOUnitDataItem* total = AddUnit(db.LXXM, "YSST_LXGZ_HJ", 999, 0); // never summed
    AddUnit(db.LXXM, "", 5, 3);
    AddUnit(db.LXXM, "", 30, 2);
    TOOUnitDataItem* materials = AddUnit(db.LXXM, "YSST_LXGZ_CL", 11, 1);
    AddUnit(db.LXXM, "", 10, 2);
    Calculate();
    const struct {
        const char* name;
        double value;
        const TDataItem* row;
    } cases[] = {
        {"LXGZ.HJ", 999, total},     {"LXGZ.RG", 60, labour},       {"LXGZ.RG~", 60, labour},
        {"LXGZ.RG~Ex", 55, labour},  {"LXGZ.RG~EX", 55, labour},    {"LXGZ.CL", 11, materials},
        {"LXGZ.CL~", 10, materials}, {"LXGZ.CL~EX", 10, materials}, {"LXGZ.JX~", 0, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(Value(c.name), c.value) << c.name;
        EXPECT_EQ(RowOf(c.name), c.row) << c.name;
    }
}

// Blank totals (the empty marker of new rows) publish and add up as 0.
TEST_F(Calculators, BlankTotalsCountAsZero) {
    constexpr double blank = EmptyNumberF;
    AddBill(db.JZGC, "1", blank, blank);
    AddBill(db.JZGC, "2", 400, blank);
    AddBill(db.JZGC, "2", blank, 5);
    AddUnit(db.GCHZ, "YSST_GCHZ_HJ", blank);
    AddUnit(db.QTXM, "YSST_QTXM_HH", blank, 1);
    AddUnit(db.QTXM, "", blank, 2);
    AddUnit(db.QTXM, "", 7, 2);
    AddUnit(db.LXXM, "YSST_LXGZ_RG", blank, 1);
    AddUnit(db.LXXM, "", blank, 2);
    AddUnit(db.LXXM, "", 3, 2);
    Calculate();
    const std::pair<const char*, double> cases[] = {
        {"JZBF.JAHJ", 0}, {"JZBF.JAHJ~", 400}, {"JZBF.SBHJ", 0},  {"JZBF.SBHJ~", 5},  {"GCHZ.GCZZJ", 0},
        {"QTXM.HJ", 0},   {"QTXM.HJ~", 7},     {"QTXM.HJ~EX", 7}, {"LXGZ.RG", 0},     {"LXGZ.RG~EX", 3},
    };
    for (const auto& [name, value] : cases)
        EXPECT_EQ(Value(name), value) << name;
}

TEST(CalculatorVariables, FindTakesTheFirstTrimmedExactName) {
    TCalculatorManger vars;
    vars.AddVariable("T", " A.B ", {}, nullptr, "1");
    vars.AddVariable("T", "A.B", {}, nullptr, "2");
    vars.AddVariable("T", "a.c", {}, nullptr, "3");
    ASSERT_NE(vars.FindVariable("A.B\t"), nullptr);
    EXPECT_EQ(vars.FindVariable("A.B\t")->Value, "1");
    EXPECT_EQ(vars.FindVariable("A.C"), nullptr);
    vars.Clear();
    EXPECT_EQ(vars.FindVariable("A.B"), nullptr);
}

} // namespace
} // namespace kv
