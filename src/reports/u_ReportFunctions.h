#pragma once
// The functions report expressions may call: text, numbers, dates, the
// report functions RoundTo, RMB and RMB2; and the words the parser treats
// itself (IIF, Format, the aggregates, the operators).

#include "reports/u_ReportValue.h"

#include <string>
#include <string_view>

namespace kv::expr {

struct TFunction {
    const char* name; // upper case
    int minArgs, maxArgs;
    TReportValue (*body)(const TArgs&);
};

// By name, without regard to case; null when there is none.
const TFunction* FindFunction(std::string_view name);
// SUM, AVG, MIN, MAX, COUNT (`upper` in upper case).
bool IsAggregate(const std::string& upper);
bool IsOperatorWord(std::string_view name);
// A band named in quotes ('MasterData1') or plainly.
std::string BandName(std::string_view text);

} // namespace kv::expr
