#pragma once
// What the parts of the report expression code share: the mistake an
// evaluation raises, the characters of names, positions in UTF-8 text, and
// the conversions and operators of values.

#include "reports/u_ReportExpr.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv::expr {

// A mistake found inside one evaluation. EvaluateReportExpression passes it
// on as an EReportExprError that names the expression; mistakes of nested
// evaluations (an engine evaluating an aggregate's argument) keep their own.
class TExprFault : public EReportExprError {
public:
    using EReportExprError::EReportExprError;
};

[[noreturn]] void Fault(const std::string& message);

using TArgs = std::vector<TReportValue>;

// Whole numbers beyond this do not fit the integer operations.
inline constexpr double kMaxInteger = 9.0e18;

bool IsDigit(char c);
char LowerChar(char c);
bool IsBlankChar(char c);
// Names are ASCII letters, digits and "_" plus any non-ASCII character, so
// that data sets and fields may be named in Chinese.
bool IsNameStart(char c);
bool IsNameChar(char c);
bool IsBlank(std::string_view s);
std::string LowerAscii(std::string_view s);
// A text in Chinese quotes, for messages.
std::string Quoted(std::string_view s);

std::size_t CharCount(std::string_view s);
// Byte offset of the character with the 0-based index `n`; the size when
// the text is shorter.
std::size_t CharOffset(std::string_view s, std::size_t n);
// The whole character starting at byte `at`.
std::string_view CharAt(std::string_view s, std::size_t at);

std::string ToText(const TReportValue& v);
bool TextNumber(std::string_view s, double& out);
// A value in arithmetic: null and blank text count as 0.
double ToNumber(const TReportValue& v);
// Rounded to a whole number, halves away from zero.
std::int64_t ToInt(double x);
bool ToBool(const TReportValue& v);
// A result that must be finite; no "-0".
double Checked(double v);
// Numbers compare as numbers (text that is a number too), everything else
// as text; yes/no values as yes/no.
int CompareValues(const TReportValue& a, const TReportValue& b);
// "+" joins texts (a number joins as its text); otherwise adds.
TReportValue Add(const TReportValue& a, const TReportValue& b);
// - * / and div ('d') and mod ('m') on whole numbers.
TReportValue Arithmetic(const TReportValue& a, const TReportValue& b, char op);
// and ('&') / or ('|') / xor ('^'): on yes/no values logical, on two numbers bitwise.
TReportValue Combine(const TReportValue& a, const TReportValue& b, char op);

} // namespace kv::expr
