// Report expressions and memo texts: the input evaluated as one expression
// and expanded as a memo's text against a small scope (a bill data set 清单
// and a few variables), and used as a display format and a date pattern.
// Refusal: EReportExprError.

#include "reports/u_ReportExpr.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace {

using namespace kv;

TReportValue TextValue(const char* s) {
    return std::string(s);
}

// Aggregates answer 100 without evaluating their argument, so that nested
// aggregates cannot recurse here beyond what the evaluator itself allows.
class TFuzzScope final : public IReportScope {
public:
    bool Field(std::string_view dataSet, std::string_view field, TReportValue& out) override {
        static const std::map<std::pair<std::string, std::string>, TReportValue> fields = {
            {{"清单", "项目编码"}, TextValue("500101002001")},
            {{"清单", "项目名称"}, TextValue("土方开挖")},
            {{"清单", "数量"}, 1234.5},
            {{"清单", "建安单价"}, 2.0},
            {{"清单", "日期"}, TextValue("2024-03-05")},
            {{"清单", "空"}, TReportValue{}},
        };
        const auto it = fields.find(std::pair{std::string(dataSet), std::string(field)});
        if (it == fields.end())
            return false;
        out = it->second;
        return true;
    }
    bool Variable(std::string_view name, TReportValue& out) override {
        static const std::map<std::string, TReportValue, std::less<>> variables = {
            {"Page#", 3.0},           {"TotalPages#", 10.0},
            {"Line#", 7.0},           {"Title", TextValue("报表")},
            {"Empty", TReportValue{}}, {"Day", TextValue("2024-03-05")},
            {"Total", 14021136.62},   {"Flag", true},
        };
        const auto it = variables.find(name);
        if (it == variables.end())
            return false;
        out = it->second;
        return true;
    }
    bool Aggregate(std::string_view, std::string_view, std::string_view, int, TReportValue& out) override {
        out = 100.0;
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TFuzzScope scope;

    try {
        const TReportValue value = EvaluateReportExpression(text, scope);
        (void)ReportValueText(value);
        (void)ReportValueText(value, "#,##0.00");
        (void)ReportValueText(value, "%2.2f");
    } catch (const EReportExprError&) {
    }
    try {
        (void)ExpandReportText(text, scope);
    } catch (const EReportExprError&) {
    }

    // The input as a display format and as a date pattern.
    const TReportValue values[] = {-1234.5678, 0.0, TextValue("12.5"), TextValue("土方")};
    for (const TReportValue& value : values) {
        try {
            (void)ReportValueText(value, text);
        } catch (const EReportExprError&) {
        }
    }
    try {
        (void)FormatFloat(text, 1234.5678);
    } catch (const EReportExprError&) {
    }
    (void)ReportDateText(text, TextValue("2026-12-14"));
    (void)ReportDateText(text, TReportValue{46000.75});
    return 0;
}
