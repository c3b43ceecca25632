#pragma once
// The expressions that report templates put in square brackets: fields of
// data sets, report and system variables, Pascal-like arithmetic,
// comparison and text, the common built-in functions, aggregates and the
// report functions. Nothing else of a template is ever executed.
// The parser and memo text are here; values (u_ReportValue), formatting
// (u_ReportFormat) and the functions (u_ReportFunctions) have their own files.

#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace kv {

class EReportExprError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Null, number, text or yes/no.
using TReportValue = std::variant<std::monostate, double, std::string, bool>;

// What an expression can see; the engine implements it.
class IReportScope {
public:
    virtual ~IReportScope() = default;
    // <DS."Field"> / DS."Field"; false when there is no such data set or field.
    virtual bool Field(std::string_view dataSet, std::string_view field, TReportValue& out) = 0;
    // <Var>: report variables and the system variables Date, Time, Page,
    // Page#, TotalPages, TotalPages#, Line, Line#; false when unknown.
    virtual bool Variable(std::string_view name, TReportValue& out) = 0;
    // SUM/AVG/MIN/MAX/COUNT(expression[, band[, flags]]) over the rows the
    // band has printed; `expression` is the argument's text. False when the
    // engine cannot aggregate here.
    virtual bool Aggregate(std::string_view function, std::string_view expression, std::string_view band, int flags,
                           TReportValue& out) = 0;
    // A mistake in a template that did not stop the report (a bracket
    // printed as written); the engine logs it.
    virtual void Note(const std::string& /*message*/) {}
};

// Evaluates one expression (the text between brackets). Names of
// functions, fields and variables are matched without regard to case.
TReportValue EvaluateReportExpression(std::string_view text, IReportScope& scope);

// How a memo shows the value of each of its brackets: its display format
// (kind 'n' number, 'd' date and time, 'b' yes/no as "no,yes"; 0 none) and
// whether zeros are hidden.
struct TMemoFormat {
    char kind = 0;
    std::string_view format;
    bool hideZeros = false;
};

// A memo's text with every [expression] replaced by its value as text.
// Brackets nest and are ignored inside quotes; an inline format
// "[expr #n%2.2f]" formats that value, otherwise the memo's format does. A
// bracket that is no valid expression (a mistake, or a name that is no
// variable, field or function: "[注 1]", "[见附件]") stays as written and
// is reported to the scope's Note; it never stops the report.
std::string ExpandReportText(std::string_view text, IReportScope& scope, const TMemoFormat& format = {});

// A value as a memo shows it: numbers in their shortest form unless a
// display format is given ("#,##0.00" patterns as FormatFloat, "%2.2f" /
// "%2.2n" as Format).
std::string ReportValueText(const TReportValue& value, std::string_view displayFormat = {});

// A date (text such as "2026-12-14", or a day number counted from
// 1899-12-30) in a FormatDateTime pattern ("yyyy年mm月dd日"); a value that
// is no date is shown as it is.
std::string ReportDateText(std::string_view pattern, const TReportValue& value);

// FormatFloat and Format of the template language, for the functions and
// the display formats.
std::string FormatFloat(std::string_view pattern, double value);
std::string FormatPercent(std::string_view format, const TReportValue& value); // "%2.2f", "%d", "%s", "%2.2n"

} // namespace kv
