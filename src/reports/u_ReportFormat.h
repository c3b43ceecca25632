#pragma once
// Numbers and dates as report templates write them: FormatFloat patterns
// ("#,##0.00"), Format directives ("%2.2n"), FormatDateTime patterns
// ("yyyy年mm月dd日"), and a memo's display format over its values.

#include "reports/u_ReportValue.h"

#include <string>
#include <string_view>

namespace kv::expr {

struct TDateTime {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

std::string FormatFloatText(std::string_view pattern, double value);
// "%" [index ":"] ["-"] [width] ["." precision] d|f|n|e|g|s, and "%%".
std::string FormatValues(std::string_view format, const TArgs& args);
// A value as a date in a FormatDateTime pattern; empty for null and blank text.
std::string DateTimeText(std::string_view format, const TReportValue& value);
std::string FormatDateTimeText(std::string_view format, const TDateTime& dt);
TDateTime LocalNow();
// A value under a memo's display format.
std::string MemoValueText(const TReportValue& value, const TMemoFormat& f);

} // namespace kv::expr
