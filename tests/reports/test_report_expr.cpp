// Expressions of report templates: operators, functions, fields and
// variables, aggregates, memo text with [expressions] and display formats.

#include "reports/u_ReportExpr.h"

#include <gtest/gtest.h>

#include <charconv>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace kv {
namespace {

const TReportValue kNull{};

TReportValue Txt(const char* s) {
    return std::string(s);
}

std::string Describe(const TReportValue& v) {
    if (const auto* d = std::get_if<double>(&v)) {
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, *d);
        return "number " + std::string(buf, r.ptr);
    }
    if (const auto* s = std::get_if<std::string>(&v))
        return "text '" + *s + "'";
    if (const auto* b = std::get_if<bool>(&v))
        return *b ? "true" : "false";
    return "null";
}

// A bill data set 清单, a few variables, and aggregates that answer 100
// and record what they were asked.
class TFakeScope final : public IReportScope {
public:
    struct TCall {
        std::string function, expression, band;
        int flags;
    };

    std::map<std::pair<std::string, std::string>, TReportValue> fields = {
        {{"清单", "项目名称"}, Txt("土方开挖")},
        {{"清单", "数量"}, 1234.5},
        {{"清单", "单价"}, 2.0},
    };
    std::map<std::string, TReportValue> variables = {
        {"Page#", 3.0},       {"TotalPages#", 10.0}, {"Title", Txt("报表")},
        {"Empty", kNull},     {"Day", Txt("2024-03-05")}, {"Zero", 0.0}, {"Yes", true},
    };
    std::vector<std::string> notes;
    std::vector<TCall> calls;
    int fieldLookups = 0;

    bool Field(std::string_view dataSet, std::string_view field, TReportValue& out) override {
        ++fieldLookups;
        const auto it = fields.find({std::string(dataSet), std::string(field)});
        if (it == fields.end())
            return false;
        out = it->second;
        return true;
    }
    bool Variable(std::string_view name, TReportValue& out) override {
        const auto it = variables.find(std::string(name));
        if (it == variables.end())
            return false;
        out = it->second;
        return true;
    }
    bool Aggregate(std::string_view function, std::string_view expression, std::string_view band, int flags,
                   TReportValue& out) override {
        calls.push_back({std::string(function), std::string(expression), std::string(band), flags});
        out = 100.0;
        return true;
    }
    void Note(const std::string& message) override { notes.push_back(message); }
};

struct TCase {
    const char* text;
    TReportValue expected;
};

void ExpectValues(const std::vector<TCase>& cases) {
    for (const auto& c : cases) {
        TFakeScope scope;
        try {
            EXPECT_EQ(Describe(EvaluateReportExpression(c.text, scope)), Describe(c.expected)) << c.text;
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.text << ": " << e.what();
        }
    }
}

TEST(ReportExpr, ArithmeticFollowsPascalPrecedence) {
    ExpectValues({
        {"1 + 2 * 3", 7.0},
        {"(1 + 2) * 3", 9.0},
        {"[1 + 2] * 3", 9.0},
        {"2 - 3 - 4", -5.0},
        {"10 / 4", 2.5},
        {"7 div 2", 3.0},
        {"-7 DIV 2", -3.0},
        {"7 mod 3", 1.0},
        {"-7 mod 3", -1.0},
        {"-2 * -3", 6.0},
        {"2 * 3 + 4 * 5", 26.0},
        {"1.5e3 + 0.25", 1500.25},
        {"'12' * 2", 24.0},
        {"<Empty> + 1", 1.0},
        {"<Empty> * 5", 0.0},
        {"6 and 3", 2.0},
        {"6 or 3", 7.0},
        {"1 + 2 = 3", true},
    });
}

TEST(ReportExpr, ComparisonsAndLogic) {
    ExpectValues({
        {"2 < 10", true},
        {"'2' < '10'", false}, // text compares as text
        {"'abc' = 'abc'", true},
        {"'a' <> 'b'", true},
        {"3 >= 3", true},
        {"3 > 3", false},
        {"2 <= 1", false},
        {"'12.50' = 12.5", true}, // a number against numeric text
        {"<Empty> = ''", true},
        {"<Empty> = 0", true},
        {"not (1 > 2)", true},
        {"not False and False", false},
        {"True and False or True", true},
        {"(<Empty> <> 0) and (1 / <Empty> > 1)", false}, // decided left: right side not evaluated
        {"(1 < 2) or (1 / 0 > 1)", true},
    });
}

TEST(ReportExpr, TextAndConcatenation) {
    ExpectValues({
        {"'a' + 'b'", Txt("ab")},
        {"'It''s'", Txt("It's")},
        {"1 + 'x'", Txt("1x")},
        {"'x' + 12.5", Txt("x12.5")},
        {"'总价：' + 1234.5", Txt("总价：1234.5")},
        {"'a' + <Empty>", Txt("a")},
        {"'a'#66'c'", Txt("aBc")},
        {"'x' + True", Txt("xTrue")},
    });
}

TEST(ReportExpr, FieldsAndVariables) {
    ExpectValues({
        {"<清单.\"项目名称\">", Txt("土方开挖")},
        {"清单.\"项目名称\"", Txt("土方开挖")},
        {"清单.项目名称", Txt("土方开挖")},
        {"<清单.项目名称>", Txt("土方开挖")},
        {"< 清单.\"数量\" >", 1234.5},
        {"清单.\"数量\" * 清单.\"单价\"", 2469.0},
        {"<Page#>", 3.0},
        {"Page#", 3.0},
        {"'第' + <Page#> + '页/共' + TotalPages# + '页'", Txt("第3页/共10页")},
        {"<Title>", Txt("报表")},
        {"Title", Txt("报表")},
        {"<清单.\"无此字段\">", kNull},
        {"<NoSuchVar>", kNull},
        {"NoSuchVar", kNull},
    });
}

TEST(ReportExpr, Functions) {
    ExpectValues({
        {"FormatFloat('#,##0.00', 1234.5)", Txt("1,234.50")},
        {"formatfloat('0.00', 1)", Txt("1.00")},
        {"Format('%s-%d', ['a', 3])", Txt("a-3")},
        {"Format('%2.2f', 1234.5)", Txt("1234.50")},
        {"IIF(1 > 2, 'a', 'b')", Txt("b")},
        {"IIF(<Empty> = 0, 0, 1 / <Empty>)", 0.0}, // the other branch is not evaluated
        {"Copy('工程量清单', 3, 2)", Txt("量清")},
        {"Copy('abc', 0, 2)", Txt("ab")},
        {"Copy('abc', 2, 10)", Txt("bc")},
        {"Copy('abc', 5, 1)", Txt("")},
        {"Trim('  a b  ')", Txt("a b")},
        {"Length('工程abc')", 5.0},
        {"Pos('清单', '工程量清单')", 4.0},
        {"Pos('x', 'abc')", 0.0},
        {"UpperCase('abc工')", Txt("ABC工")},
        {"LowerCase('ABC')", Txt("abc")},
        {"IntToStr(42)", Txt("42")},
        {"IntToStr(2.5)", Txt("3")},
        {"FloatToStr(0.1 + 0.2)", Txt("0.3")},
        {"FloatToStr(1234.5)", Txt("1234.5")},
        {"StrToFloat(' 12.5 ')", 12.5},
        {"Round(2.5)", 3.0},
        {"Round(-2.5)", -3.0},
        {"Trunc(-2.7)", -2.0},
        {"Abs(-3)", 3.0},
        {"RoundTo(2.5, -2)", Txt("2.50")},
        {"RoundTo(1234.5678, -3)", Txt("1234.568")},
        {"RMB(12.5)", Txt("壹拾贰元伍角整")},
        {"RMB(<清单.\"数量\">)", Txt("壹仟贰佰叁拾肆元伍角整")},
        {"RMB2('12.50')", Txt("壹拾贰元伍角")},
        {"RMB2(12.5)", Txt("壹拾贰元伍角")},
        {"RMB2('')", Txt("")},
        {"RMB2(<Empty>)", Txt("")},
    });
}

TEST(ReportExpr, DatesAndTimes) {
    ExpectValues({
        {"FormatDateTime('yyyy-mm-dd hh:nn:ss', '2024-03-05 07:08:09')", Txt("2024-03-05 07:08:09")},
        {"FormatDateTime('yyyy年mm月dd日', <Day>)", Txt("2024年03月05日")},
        {"FormatDateTime('yyyy年m月d日', '2024-03-05')", Txt("2024年3月5日")},
        {"FormatDateTime('hh:mm', '2024-03-05 07:08:09')", Txt("07:08")}, // m after h: minutes
        {"FormatDateTime('yy/mm/dd hh:nn', 45356.5)", Txt("24/03/05 12:00")},
        {"FormatDateTime('yyyy\"年\"', '2024/3/5')", Txt("2024年")},
        {"FormatDateTime('dd.mm.yyyy', '2024年3月5日')", Txt("05.03.2024")},
        {"FormatDateTime('zzz', '12:30:15.007')", Txt("007")},
        {"FormatDateTime('yyyy', <Empty>)", Txt("")},
    });
    TFakeScope scope;
    const std::pair<const char*, const char*> clocks[] = {
        {"Date", R"(\d{4}-\d{2}-\d{2})"},
        {"Now()", R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})"},
        {"Time", R"(\d{2}:\d{2}:\d{2})"},
    };
    for (const auto& [text, pattern] : clocks) {
        const TReportValue v = EvaluateReportExpression(text, scope);
        ASSERT_TRUE(std::holds_alternative<std::string>(v)) << text;
        EXPECT_TRUE(std::regex_match(std::get<std::string>(v), std::regex(pattern))) << std::get<std::string>(v);
    }
}

TEST(ReportExpr, FormatFloatPatterns) {
    const struct {
        const char* pattern;
        double value;
        const char* expected;
    } cases[] = {
        {"#,##0.00", 1234.5, "1,234.50"},
        {"0.00", 0.005, "0.01"}, // halves away from zero
        {"0.00", 0.125, "0.13"},
        {"0.00", 2.675, "2.67"}, // stored as 2.67499999...
        {"0.00", -0.001, "0.00"},
        {"#", 0, ""},
        {"#", 12.6, "13"},
        {"0.##", 5, "5"},
        {"0.##", 1.256, "1.26"},
        {"#.##", 0.5, ".5"},
        {"000", 7, "007"},
        {"#,##0", -1234567, "-1,234,567"},
        {"#,##0.00", 999.995, "1,000.00"},
        {"0.0", 1e20, "100000000000000000000.0"},
        {"#,##0.00;(#,##0.00)", -5, "(5.00)"},
        {"0.00;-0.00;'零'", 0, "零"},
        {"0.00\"元\"", 3, "3.00元"},
        {"0.00元", 3, "3.00元"},
        {"", 12.5, "12.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(c.pattern, c.value), c.expected) << c.pattern << " " << c.value;
}

TEST(ReportExpr, FormatPercentDirectives) {
    const struct {
        const char* format;
        TReportValue value;
        const char* expected;
    } cases[] = {
        {"%2.2f", 1234.5, "1234.50"},
        {"%2.2n", 1234567.5, "1,234,567.50"},
        {"%n", -1234.5, "-1,234.50"},
        {"%f", 2.0, "2.00"},
        {"%.2f", 0.125, "0.13"},
        {"%.0f", 2.5, "3"},
        {"%5.1f", 3.14159, "  3.1"},
        {"%d", 42.0, "42"},
        {"%d", Txt("12"), "12"},
        {"%.3d", 7.0, "007"},
        {"%5d|", 42.0, "   42|"},
        {"%s", Txt("abc"), "abc"},
        {"%s", 12.5, "12.5"},
        {"%-5s|", Txt("ab"), "ab   |"},
        {"%.2s", Txt("工程量"), "工程"},
        {"%e", 1234.5, "1.23450000000000E+003"},
        {"%g", 12.5, "12.5"},
        {"100%%", 1.0, "100%"},
        {"%2.2f", kNull, "0.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatPercent(c.format, c.value), c.expected) << c.format;
}

TEST(ReportExpr, AggregatesGoToTheScopeAsText) {
    const struct {
        const char* text;
        TFakeScope::TCall call;
    } cases[] = {
        {"SUM(<清单.\"合价\">, MasterData1)", {"SUM", "<清单.\"合价\">", "MasterData1", 0}},
        {"avg( <A> * 2 , Band1, 3)", {"AVG", "<A> * 2", "Band1", 3}},
        {"Max(<A>, 'Band 2')", {"MAX", "<A>", "Band 2", 0}},
        {"MIN(IIF(<A> > 0, <A>, 0))", {"MIN", "IIF(<A> > 0, <A>, 0)", "", 0}},
        {"COUNT(MasterData1)", {"COUNT", "", "MasterData1", 0}},
        {"COUNT(<清单.\"数量\">, DetailData1, 1)", {"COUNT", "<清单.\"数量\">", "DetailData1", 1}},
    };
    for (const auto& c : cases) {
        TFakeScope scope;
        EXPECT_EQ(Describe(EvaluateReportExpression(c.text, scope)), Describe(100.0)) << c.text;
        ASSERT_EQ(scope.calls.size(), 1u) << c.text;
        EXPECT_EQ(scope.calls[0].function, c.call.function) << c.text;
        EXPECT_EQ(scope.calls[0].expression, c.call.expression) << c.text;
        EXPECT_EQ(scope.calls[0].band, c.call.band) << c.text;
        EXPECT_EQ(scope.calls[0].flags, c.call.flags) << c.text;
        EXPECT_EQ(scope.fieldLookups, 0) << c.text; // the engine evaluates the argument, not we
    }
    TFakeScope scope;
    EXPECT_EQ(Describe(EvaluateReportExpression("SUM(<A>, Band1) / 4", scope)), Describe(25.0));
    scope.calls.clear();
    EXPECT_EQ(Describe(EvaluateReportExpression("IIF(True, 1, SUM(<A>))", scope)), Describe(1.0));
    EXPECT_TRUE(scope.calls.empty());
}

TEST(ReportExpr, ValueText) {
    const struct {
        TReportValue value;
        const char* format;
        const char* expected;
    } cases[] = {
        {12.5, "", "12.5"},
        {1234.5, "", "1234.5"},
        {100000.0, "", "100000"},
        {0.1 + 0.2, "", "0.3"},
        {-0.0, "", "0"},
        {true, "", "True"},
        {false, "", "False"},
        {kNull, "", ""},
        {kNull, "#,##0.00", ""},
        {1234.5, "#,##0.00", "1,234.50"},
        {1234.5, "%2.2n", "1,234.50"},
        {1234.5, "%2.2f", "1234.50"},
        {3.0, "%d", "3"},
        {Txt("12.5"), "0.00", "12.50"},
        {Txt("abc"), "%2.2f", "abc"},
        {Txt("abc"), "#,##0.00", "abc"},
        {Txt(""), "0.00", ""},
        {12.5, "yyyy", "12.5"}, // not a numeric format
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReportValueText(c.value, c.format), c.expected) << Describe(c.value) << " " << c.format;
}

TEST(ReportExpr, ExpandsMemoText) {
    const std::pair<const char*, const char*> cases[] = {
        {"第[Page#]页 共[TotalPages#]页", "第3页 共10页"},
        {"[<清单.\"数量\"> #n%2.2f]", "1234.50"},
        {"[<清单.\"数量\"> #n#,##0.00]", "1,234.50"},
        {"[<清单.\"数量\"> #9,##0.00]", "1,234.50"},
        {"[<Day> #dyyyy年mm月dd日]", "2024年03月05日"},
        {"[<Empty> #n0.00]", ""},
        {"[<清单.\"数量\"> * 2]元", "2469元"},
        {"[清单.\"项目名称\"]", "土方开挖"},
        {"[<清单.\"项目名称\">][<Title>]", "土方开挖报表"},
        {"[IIF(<Page#> > 1, '[续]', '')]", "[续]"},
        {"[Format('%d]', [<Page#>])]", "3]"},
        {"[[<Title>]]", "报表"},
        {"['a' + #66]", "aB"},
        {"a[<NoSuchVar>]b", "ab"},
        {"[]", "[]"},
        {"单价[元 [Page#]", "单价[元 3"},
        {"无表达式", "无表达式"},
    };
    for (const auto& [text, expected] : cases) {
        TFakeScope scope;
        try {
            EXPECT_EQ(ExpandReportText(text, scope), expected) << text;
        } catch (const std::exception& e) {
            ADD_FAILURE() << text << ": " << e.what();
        }
    }
}

TEST(ReportExpr, MistakesNameTheExpression) {
    const char* cases[] = {
        "Foo(1)",
        "1 +",
        "(1 + 2",
        "1 2",
        "'abc",
        "1 / 0",
        "'a' * 2",
        "1 + div 2",
        "Copy('a')",
        "IIF(1, 2)",
        "StrToFloat('x')",
        "RMB(1e20)",
        "<清单.\"数量\"",
        "#",
        "Format('%d %d', [1])",
        "Format('%q', [1])",
        "FormatDateTime('yyyy', '2024-13-01')",
        "",
    };
    for (const char* text : cases) {
        TFakeScope scope;
        try {
            EvaluateReportExpression(text, scope);
            ADD_FAILURE() << "no error for " << text;
        } catch (const EReportExprError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("“") + text + "”"), std::string::npos) << e.what();
        }
    }
}

// In a memo a bracket that is no expression is text the user wrote: it
// prints as written and the mistake goes to the log, the report goes on.
TEST(ReportExpr, BracketsThatAreNoExpressionPrintAsWritten) {
    const struct {
        const char* text;
        const char* expected;
        size_t notes;
    } cases[] = {
        {"合计[Foo(1)]", "合计[Foo(1)]", 1},
        {"依据水总[2014]429号", "依据水总2014429号", 0}, // a number is an expression
        {"[见附件]", "[见附件]", 1},                     // a name that is nothing
        {"[注 1]第[Page#]页", "[注 1]第3页", 1},
        {"[1 +][<Title>][<NoSuchVar>]", "[1 +]报表", 1}, // <...> names a variable: null
    };
    for (const auto& c : cases) {
        TFakeScope scope;
        EXPECT_EQ(ExpandReportText(c.text, scope), c.expected) << c.text;
        EXPECT_EQ(scope.notes.size(), c.notes) << c.text;
    }
}

TEST(ReportExpr, MemoFormatAppliesToEveryBracket) {
    const struct {
        const char* text;
        TMemoFormat format;
        const char* expected;
    } cases[] = {
        {"合价：[<清单.\"数量\">]元，单价：[<清单.\"单价\">]", {'n', "%2.2n", false}, "合价：1,234.50元，单价：2.00"},
        {"[<清单.\"数量\"> #n%2.0f]/[<清单.\"单价\">]", {'n', "0.000", false}, "1235/2.000"},
        {"[<Zero>]|[<清单.\"单价\">]|[<Title>]", {'n', "#,##0.00", true}, "|2.00|报表"},
        {"[<Day>]", {'d', "yyyy年m月d日", false}, "2024年3月5日"},
        {"[<Yes>]/[<Zero>]", {'b', "否,是", false}, "是/否"},
    };
    for (const auto& c : cases) {
        TFakeScope scope;
        EXPECT_EQ(ExpandReportText(c.text, scope, c.format), c.expected) << c.text;
    }
}

TEST(ReportExpr, DatesForDisplayFormats) {
    EXPECT_EQ(ReportDateText("yyyy年mm月dd日", std::string("2026-12-14")), "2026年12月14日");
    EXPECT_EQ(ReportDateText("yyyy-mm-dd", 46370.0), "2026-12-14");
    EXPECT_EQ(ReportDateText("yyyy-mm-dd", std::string("不是日期")), "不是日期");
}

} // namespace
} // namespace kv
