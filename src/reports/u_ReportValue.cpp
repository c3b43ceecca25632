#include "reports/u_ReportValue.h"

#include "core/u_Codec.h"
#include "core/u_PublicFun.h"

#include <algorithm>
#include <cmath>

namespace kv::expr {

[[noreturn]] void Fault(const std::string& message) {
    throw TExprFault(message);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char LowerChar(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsBlankChar(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Names are ASCII letters, digits and "_" plus any non-ASCII character, so
// that data sets and fields may be named in Chinese.
bool IsNameStart(char c) {
    return IsAsciiLetter(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

bool IsNameChar(char c) {
    return IsNameStart(c) || IsDigit(c);
}

bool IsBlank(std::string_view s) {
    return TrimBlanks(s).empty();
}

std::string LowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = LowerChar(c);
    return out;
}

std::string Quoted(std::string_view s) {
    return "“" + std::string(s) + "”";
}

// --- UTF-8 -----------------------------------------------------------------

bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::size_t CharCount(std::string_view s) {
    return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return !IsContinuation(c); }));
}

// Byte offset of the character with the 0-based index `n`; the size when
// the text is shorter.
std::size_t CharOffset(std::string_view s, std::size_t n) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (IsContinuation(s[i]))
            continue;
        if (n == 0)
            return i;
        --n;
    }
    return s.size();
}

// The whole character starting at byte `at`.
std::string_view CharAt(std::string_view s, std::size_t at) {
    std::size_t end = at + 1;
    while (end < s.size() && IsContinuation(s[end]))
        ++end;
    return s.substr(at, end - at);
}

// --- values ----------------------------------------------------------------

std::string ToText(const TReportValue& v) {
    if (const auto* d = std::get_if<double>(&v))
        return FloatToStr(*d);
    if (const auto* s = std::get_if<std::string>(&v))
        return *s;
    if (const auto* b = std::get_if<bool>(&v))
        return *b ? "True" : "False";
    return {};
}

bool TextNumber(std::string_view s, double& out) {
    return ParseDouble(TrimBlanks(s), out) && std::isfinite(out);
}

// A value in arithmetic: null and blank text count as 0.
double ToNumber(const TReportValue& v) {
    if (const auto* d = std::get_if<double>(&v))
        return *d;
    if (const auto* s = std::get_if<std::string>(&v)) {
        double d = 0;
        if (IsBlank(*s))
            return 0;
        if (TextNumber(*s, d))
            return d;
        Fault(Quoted(*s) + "不是数值");
    }
    if (std::holds_alternative<bool>(v))
        Fault("逻辑值不能参与计算");
    return 0;
}

// The number a value stands for when it compares with a number; false for
// text that is not a number.
bool NumberOf(const TReportValue& v, double& out) {
    if (const auto* s = std::get_if<std::string>(&v)) {
        out = 0;
        return IsBlank(*s) || TextNumber(*s, out);
    }
    if (std::holds_alternative<bool>(v))
        return false;
    out = ToNumber(v);
    return true;
}

// Rounded to a whole number, halves away from zero.
std::int64_t ToInt(double x) {
    const double r = std::round(x);
    if (!(std::fabs(r) < kMaxInteger))
        Fault(Quoted(FloatToStr(x)) + "超出整数范围");
    return static_cast<std::int64_t>(r);
}

bool ToBool(const TReportValue& v) {
    if (const auto* b = std::get_if<bool>(&v))
        return *b;
    if (const auto* d = std::get_if<double>(&v))
        return *d != 0;
    if (const auto* s = std::get_if<std::string>(&v)) {
        const std::string_view t = TrimBlanks(*s);
        double d = 0;
        if (t.empty() || EqualsNoCase(t, "False"))
            return false;
        if (EqualsNoCase(t, "True"))
            return true;
        if (TextNumber(t, d))
            return d != 0;
        Fault(Quoted(*s) + "不是逻辑值");
    }
    return false;
}

double Checked(double v) {
    if (!std::isfinite(v))
        Fault("计算结果超出数值范围");
    return v + 0.0; // no "-0"
}

// Numbers compare as numbers (text that is a number too), everything else
// as text; yes/no values as yes/no.
int CompareValues(const TReportValue& a, const TReportValue& b) {
    const bool aNull = std::holds_alternative<std::monostate>(a);
    const bool bNull = std::holds_alternative<std::monostate>(b);
    if (aNull && bNull)
        return 0;
    if (std::holds_alternative<bool>(a) || std::holds_alternative<bool>(b))
        return static_cast<int>(ToBool(a)) - static_cast<int>(ToBool(b));
    double x = 0, y = 0;
    if ((std::holds_alternative<double>(a) || std::holds_alternative<double>(b)) && NumberOf(a, x) && NumberOf(b, y))
        return x < y ? -1 : (x > y ? 1 : 0);
    const int c = ToText(a).compare(ToText(b));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// "+" joins texts (a number joins as its text); otherwise adds.
TReportValue Add(const TReportValue& a, const TReportValue& b) {
    if (std::holds_alternative<std::string>(a) || std::holds_alternative<std::string>(b))
        return ToText(a) + ToText(b);
    return Checked(ToNumber(a) + ToNumber(b));
}

TReportValue Arithmetic(const TReportValue& a, const TReportValue& b, char op) {
    const double x = ToNumber(a), y = ToNumber(b);
    switch (op) {
    case '-':
        return Checked(x - y);
    case '*':
        return Checked(x * y);
    case '/':
        if (y == 0)
            Fault("除数为零");
        return Checked(x / y);
    default: { // 'd' div, 'm' mod: on whole numbers
        const std::int64_t i = ToInt(x), j = ToInt(y);
        if (j == 0)
            Fault("除数为零");
        return static_cast<double>(op == 'd' ? i / j : i % j);
    }
    }
}

// and / or / xor: on yes/no values logical, on two numbers bitwise.
TReportValue Combine(const TReportValue& a, const TReportValue& b, char op) {
    const auto numeric = [](const TReportValue& v) {
        return std::holds_alternative<double>(v) || std::holds_alternative<std::monostate>(v);
    };
    if (numeric(a) && numeric(b) && (std::holds_alternative<double>(a) || std::holds_alternative<double>(b))) {
        const std::int64_t x = ToInt(ToNumber(a)), y = ToInt(ToNumber(b));
        return static_cast<double>(op == '&' ? (x & y) : op == '|' ? (x | y) : (x ^ y));
    }
    const bool x = ToBool(a), y = ToBool(b);
    return op == '&' ? (x && y) : op == '|' ? (x || y) : (x != y);
}

} // namespace kv::expr
