// The expression parser (grammar, substitution of the calculators' variables,
// the result cap) and the expression checks (tolerance, findings, values
// written back into the checked rows).

#include "checks/u_Calculators.h"
#include "checks/u_Expression.h"
#include "test_util.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kv {
namespace {

class TCollected : public ICheckResults {
public:
    void AddResult(const std::string& table, std::unique_ptr<TCheckResult> finding) override {
        items.emplace_back(table, std::move(finding));
    }
    std::vector<std::pair<std::string, std::unique_ptr<TCheckResult>>> items;
};

TEST(ExpressionParser, EvaluatesTexts) {
    TCalculatorManger vars;
    vars.AddVariable("T", "X", {}, nullptr, "-5");
    vars.AddVariable("T", "BIG", {}, nullptr, "1E15");
    vars.AddVariable("T", "x.lo", {}, nullptr, "7");
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"", 0},
        {"(1+2)*3", 9},
        {"1+2*3-4/8", 6.5},
        {"2^3", 8},
        {"2^3^2", 512}, // groups from the right
        {"2*3^2", 18},  // binds tighter than *
        {"8/0", 0},
        {"7-8/0*3", 7},
        {"1{note}+2", 3},
        {"1{注释}+2", 3}, // multi-byte characters inside a comment
        {"1+{note}2", 1}, // a comment where a factor belongs: that factor is 0, the 2 ends the text
        {"5 ABC", 5},
        {"ABC+5", 0},
        {"1 + 2\t+ 3", 3}, // a tab ends the text
        {"1.2.3", 1.2},
        {"2.5E3+1", 2501},
        {"2*-3", -6},
        {"-2^2", -4},
        {"10*[X]", -50},
        {"[X]^2", 25},
        {"10*[x]", -50},      // the text is upper-cased before the look-up
        {"[x.lo]+1", 1},      // a name registered in lower case is never found
        {"[BIG]/1000", 1e12}, // a value published in exponent form
        {"99999999999999.9", 99999999999999.9},
        {"100000000000000", 0}, // above the cap
        {"-100000000000000", -1e14},
    };
    for (const auto& c : cases) {
        TExpressionParser parser(vars);
        EXPECT_TRUE(parser.Prepare(c.text)) << c.text;
        EXPECT_DOUBLE_EQ(parser.Result(), c.expected) << c.text;
    }
}

TEST(ExpressionParser, FailedArithmeticKeepsThePreviousValue) {
    TCalculatorManger vars;
    TExpressionParser parser(vars);
    EXPECT_FALSE(parser.Prepare("10^400"));
    EXPECT_EQ(parser.Result(), 0);
    ASSERT_TRUE(parser.Prepare("2"));
    EXPECT_FALSE(parser.Prepare("2*(1E300*1E300)"));
    EXPECT_EQ(parser.Result(), 2);
    // Nesting that would exhaust the stack fails like any other arithmetic.
    EXPECT_FALSE(parser.Prepare(std::string(200000, '(') + "1"));
    EXPECT_EQ(parser.Result(), 2);
}

TEST(ExpressionParser, KeepsTheFirstVariableThatHasATable) {
    TCalculatorManger vars;
    vars.AddVariable("", "A", {}, nullptr, "1");
    vars.AddVariable("T1", "B", {}, nullptr, "2");
    vars.AddVariable("T2", "C", {}, nullptr, "3");
    TExpressionParser parser(vars);
    ASSERT_TRUE(parser.Prepare("[A]+[NONE]+[ C ]+[B]"));
    EXPECT_EQ(parser.Result(), 6);
    EXPECT_EQ(parser.Variable.Name, "C");
    EXPECT_EQ(parser.Variable.Table, "T2");
}

class ExpressionCheck : public ::testing::Test {
protected:
    TFBFXRecord& AddBill(const char* type, double total, double equipment = 0) {
        TFBFXRecord& r = db.JZGC.Items(db.JZGC.Add())->R();
        r.Type.Set(type);
        r.Total = total;
        r.EquipmentTotal = equipment;
        return r;
    }
    void Run(const std::string& expression) {
        item.Description = "建安合计";
        item.Expression = expression;
        vars.Calculate(nullptr, db, {});
        TExpression(item, context).Check(db, {});
    }

    test::TTempDir dir;
    TKVDataBase db{dir / "sub.dat"};
    TCalculatorManger vars;
    TCollected results;
    TCheckContext context{.results = results, .variables = vars};
    TCheckConfigItem item;
};

TEST_F(ExpressionCheck, ComparesWithHalfAUnitAndWritesTheRightSideBack) {
    TFBFXRecord& root = AddBill("1", 0);
    AddBill("2", 4);
    AddBill("2", 6);
    const struct {
        const char* expression;
        double stated;
        const char* value; // of the finding; null: none
        double after;      // the root's 建安合价 after the check
    } cases[] = {
        {"[JZBF.JAHJ]=[JZBF.JAHJ~]", 10.4, nullptr, 10.4},
        {"[JZBF.JAHJ]=[JZBF.JAHJ~]", 10.5, nullptr, 10.5},
        {"[JZBF.JAHJ]=[JZBF.JAHJ~]", 10.6, "10.6", 10},
        {"[JZBF.JAHJ]=[JZBF.JAHJ~]", 9.4, "9.4", 10},
        {"[jzbf.jahj] = [jzbf.jahj~]", 10.6, "10.6", 10},
        {"[JZBF.JAHJ]", 10.6, nullptr, 10.6}, // no "=": both sides are empty
        {"20=[JZBF.JAHJ~]", 10.6, "20",
         10.6},                            // the row of JZBF.JAHJ~, which is no write-back field
        {"[NONE]=5", 10.6, nullptr, 10.6}, // no variable, no row
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.expression) + " with " + std::to_string(c.stated));
        root.Total = c.stated;
        results.items.clear();
        Run(c.expression);
        if (c.value) {
            ASSERT_EQ(results.items.size(), 1u);
            EXPECT_EQ(results.items[0].first, "JZBF");
            EXPECT_EQ(results.items[0].second->Value, c.value);
            EXPECT_EQ(results.items[0].second->CalValue, "10");
        } else {
            EXPECT_TRUE(results.items.empty());
        }
        EXPECT_EQ(root.Total, c.after);
    }
}

TEST_F(ExpressionCheck, ErrorsNameTheCheckAndTheTable) {
    class TFailing : public ICheckResults {
    public:
        void AddResult(const std::string&, std::unique_ptr<TCheckResult>) override {
            throw std::runtime_error("no room");
        }
    } failing;
    TCheckContext failingContext{.results = failing, .variables = vars};
    AddBill("1", 11);
    AddBill("2", 10);
    item.Description = "建安合计";
    item.Expression = "[JZBF.JAHJ]=[JZBF.JAHJ~]";
    vars.Calculate(nullptr, db, {});
    try {
        TExpression(item, failingContext).Check(db, {});
        FAIL() << "no error raised";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "检查建安合计[JZBF]出错！");
    }
}

TEST_F(ExpressionCheck, WriteBackSetsOnlyTheListedFields) {
    TFBFXDataItem* bill = db.JZGC.Items(db.JZGC.Add());
    TOOUnitDataItem* unit = db.GCHZ.Items(db.GCHZ.Add());
    const struct {
        const char* table;
        const char* name;
        bool onBill;
        double total, equipment; // afterwards; a unit row has no equipment
    } cases[] = {
        {"JZBF", "JZBF.JAHJ", true, 9, 2},      {"LSBF", " LSBF.SBHJ ", true, 1, 9},
        {"JZBF", "JDBF.JAHJ", true, 1, 2},      {"JZBF", "JZBF.JAHJ~", true, 1, 2},
        {"GCHZ", "GCHZ.ANYTHING", false, 9, 0}, {"QTXM", "QTXM.BXFHJ", false, 9, 0},
        {"QTXM", "QTXM.BXFDJ", false, 1, 0},    {"LXGZ", "LXGZ.CL", false, 9, 0},
        {"LXGZ", "LXGZ.CL~", false, 1, 0},      {"", "GCHZ.GCZZJ", false, 1, 0},
        {"JZBF", "JZBF.JAHJ", false, 1, 0}, // a row of another kind
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.name);
        bill->R().Total = 1;
        bill->R().EquipmentTotal = 2;
        unit->R().Total = 1;
        TVariable v;
        v.Table = c.table;
        v.Name = c.name;
        v.Item = c.onBill ? static_cast<TDataItem*>(bill) : unit;
        TExpression::WriteBack(v, 9);
        if (c.onBill) {
            EXPECT_EQ(bill->R().Total, c.total);
            EXPECT_EQ(bill->R().EquipmentTotal, c.equipment);
        } else {
            EXPECT_EQ(unit->R().Total, c.total);
        }
    }
}

TEST(ExpressionRegistration, CodesOneToHundredCreateExpressionChecks) {
    TCheckFactory factory;
    RegisterExpressionChecks(factory);
    TCollected results;
    TCalculatorManger vars;
    TCheckContext context{.results = results, .variables = vars};
    TCheckConfigItem item;
    for (const char* code : {"Expression1", "Expression57", "Expression100"})
        EXPECT_NE(dynamic_cast<TExpression*>(factory.CreateCheck(code, item, context).get()),
                  nullptr)
            << code;
    for (const char* code : {"Expression", "Expression0", "Expression101", "expression1"})
        EXPECT_THROW(factory.CreateCheck(code, item, context), std::runtime_error) << code;
}

} // namespace
} // namespace kv
