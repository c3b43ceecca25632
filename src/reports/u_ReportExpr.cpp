#include "reports/u_ReportExpr.h"

#include "shell/u_Codec.h"
#include "shell/u_PublicFun.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <system_error>
#include <vector>

namespace kv {
namespace {

// A mistake found inside one evaluation. EvaluateReportExpression passes it
// on as an EReportExprError that names the expression; mistakes of nested
// evaluations (an engine evaluating an aggregate's argument) keep their own.
class TExprFault : public EReportExprError {
public:
    using EReportExprError::EReportExprError;
};

[[noreturn]] void Fault(const std::string& message) {
    throw TExprFault(message);
}

// Nesting of parentheses and signs; deeper texts fail instead of exhausting
// the stack.
constexpr int kMaxDepth = 200;
// Whole numbers beyond this do not fit the integer operations.
constexpr double kMaxInteger = 9.0e18;
// Day 0 of date serial numbers (1899-12-30), counted from 1970-01-01.
constexpr long long kSerialEpoch = -25569;

using TArgs = std::vector<TReportValue>;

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

// --- numbers as text -------------------------------------------------------

// A number's digits rounded to `decimals` places.
struct TDecimal {
    bool negative = false;
    std::string whole;    // without leading zeros, "0" for none
    std::string fraction; // exactly `decimals` digits
};

// Rounds halves away from zero on the 18-digit decimal form of the value,
// so 0.005 gives 0.01 and 2.675 (stored as 2.67499999...) gives 2.67.
TDecimal RoundDecimal(double value, int decimals) {
    decimals = std::max(decimals, 0);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17e", std::fabs(value));
    const char* e = std::strchr(buf, 'e');
    const int exponent = std::atoi(e + 1);
    std::string digits(1, buf[0]);
    digits.append(buf + 2, static_cast<std::size_t>(e - (buf + 2))); // d0.d1d2...d17 * 10^exponent
    const int point = exponent + 1;
    std::string whole, fraction;
    if (point <= 0) {
        whole = "0";
        fraction = std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (point >= static_cast<int>(digits.size())) {
        whole = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        whole = digits.substr(0, static_cast<std::size_t>(point));
        fraction = digits.substr(static_cast<std::size_t>(point));
    }
    const auto kept = static_cast<std::size_t>(decimals);
    if (fraction.size() <= kept)
        fraction.resize(kept + 1, '0');
    std::string number = whole + fraction.substr(0, kept);
    if (fraction[kept] >= '5') {
        std::size_t i = number.size();
        while (i > 0 && number[i - 1] == '9')
            number[--i] = '0';
        if (i == 0)
            number.insert(number.begin(), '1');
        else
            ++number[i - 1];
    }
    TDecimal d;
    d.whole = number.substr(0, number.size() - kept);
    d.fraction = number.substr(number.size() - kept);
    const auto nz = d.whole.find_first_not_of('0');
    d.whole = nz == std::string::npos ? "0" : d.whole.substr(nz);
    d.negative = value < 0 && number.find_first_not_of('0') != std::string::npos;
    return d;
}

bool IsZero(const TDecimal& d) {
    return d.whole == "0" && d.fraction.find_first_not_of('0') == std::string::npos;
}

// "1234567" as "1,234,567".
std::string Grouped(const std::string& digits) {
    std::string out;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

std::string FixedText(double v, int decimals, bool grouped) {
    if (!std::isfinite(v))
        return FloatToStr(v);
    const TDecimal d = RoundDecimal(v, decimals);
    std::string out = d.negative ? "-" : "";
    out += grouped ? Grouped(d.whole) : d.whole;
    if (decimals > 0)
        out += "." + d.fraction;
    return out;
}

// "%e": "1.23450000000000E+003", `precision` significant digits.
std::string ScientificText(double v, int precision) {
    if (!std::isfinite(v))
        return FloatToStr(v);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*E", std::clamp(precision, 1, 18) - 1, v);
    const std::string s(buf);
    const auto e = s.find('E');
    std::string exponent = s.substr(e + 2);
    while (exponent.size() < 3)
        exponent.insert(exponent.begin(), '0');
    return s.substr(0, e + 2) + exponent;
}

// "%g": the general form; with a precision, that many significant digits.
std::string GeneralText(double v, int precision) {
    if (precision < 0 || precision >= 15 || !std::isfinite(v))
        return FloatToStr(v);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*G", std::max(precision, 1), v);
    const std::string s(buf);
    const auto e = s.find('E');
    if (e == std::string::npos)
        return s;
    return s.substr(0, e) + "E" + std::to_string(std::atoi(s.c_str() + e + 1));
}

// --- FormatFloat patterns --------------------------------------------------

// positive;negative;zero
std::vector<std::string_view> PatternSections(std::string_view pattern) {
    std::vector<std::string_view> sections;
    std::size_t start = 0;
    char quote = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            sections.push_back(pattern.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(pattern.substr(start));
    return sections;
}

struct TPatternShape {
    int intPlaceholders = 0; // "0" and "#" before the point
    int minInt = 0;          // digits always shown before the point (from the first "0" on)
    int maxDecimals = 0;     // placeholders after the point
    int minDecimals = 0;     // up to the last "0" after the point
    bool grouped = false;    // a "," asks for thousands separators
};

TPatternShape ShapeOf(std::string_view section) {
    TPatternShape p;
    bool afterPoint = false;
    int firstZero = -1;
    char quote = 0;
    for (const char c : section) {
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '.') {
            afterPoint = true;
        } else if (c == ',') {
            p.grouped = true;
        } else if (c == '0' || c == '#') {
            if (afterPoint) {
                ++p.maxDecimals;
                if (c == '0')
                    p.minDecimals = p.maxDecimals;
            } else {
                if (c == '0' && firstZero < 0)
                    firstZero = p.intPlaceholders;
                ++p.intPlaceholders;
            }
        }
    }
    p.minInt = firstZero < 0 ? 0 : p.intPlaceholders - firstZero;
    return p;
}

// Fills the placeholders of a section with the digits; other characters
// and quoted text stay in place.
std::string RenderPattern(std::string_view section, const TPatternShape& p, const TDecimal& d, bool sign) {
    std::string whole = d.whole == "0" ? std::string() : d.whole;
    if (static_cast<int>(whole.size()) < p.minInt)
        whole.insert(0, static_cast<std::size_t>(p.minInt) - whole.size(), '0');
    std::string fraction = d.fraction;
    while (static_cast<int>(fraction.size()) > p.minDecimals && fraction.back() == '0')
        fraction.pop_back();
    if (p.grouped)
        whole = Grouped(whole);

    std::string out = sign ? "-" : "";
    const int n = static_cast<int>(whole.size());
    const int k = p.intPlaceholders;
    int intIndex = 0, fracIndex = 0;
    bool afterPoint = false;
    char quote = 0;
    for (const char c : section) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                out += c;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ',') {
        } else if (c == '.' && !afterPoint) {
            if (k == 0)
                out += whole;
            afterPoint = true;
            if (!fraction.empty())
                out += '.';
        } else if (c != '0' && c != '#') {
            out += c;
        } else if (afterPoint) {
            if (fracIndex < static_cast<int>(fraction.size()))
                out += fraction[static_cast<std::size_t>(fracIndex)];
            ++fracIndex;
        } else if (p.grouped) {
            if (intIndex++ == 0)
                out += whole;
        } else {
            // Digits line up from the right; the first placeholder takes
            // whatever does not fit.
            if (intIndex == 0)
                out.append(whole, 0, static_cast<std::size_t>(std::max(0, n - k + 1)));
            else if (n - k + intIndex >= 0)
                out += whole[static_cast<std::size_t>(n - k + intIndex)];
            ++intIndex;
        }
    }
    return out;
}

std::string FormatFloatText(std::string_view pattern, double value) {
    if (pattern.empty() || !std::isfinite(value))
        return FloatToStr(value);
    const auto sections = PatternSections(pattern);
    std::string_view section = sections[0];
    bool sign = true;
    if (value < 0 && sections.size() > 1 && !sections[1].empty()) {
        section = sections[1];
        sign = false;
    }
    TPatternShape shape = ShapeOf(section);
    TDecimal d = RoundDecimal(value, shape.maxDecimals);
    if (IsZero(d) && sections.size() > 2 && !sections[2].empty()) {
        section = sections[2];
        sign = false;
        shape = ShapeOf(section);
        d = RoundDecimal(0.0, shape.maxDecimals);
    }
    return RenderPattern(section, shape, d, sign && d.negative);
}

// --- Format ----------------------------------------------------------------

std::string FormatOne(char kind, int precision, const TReportValue& value, std::string_view directive) {
    switch (kind) {
    case 'd': {
        const std::int64_t n = ToInt(ToNumber(value));
        std::string digits = std::to_string(n < 0 ? -n : n);
        if (static_cast<int>(digits.size()) < precision)
            digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
        return n < 0 ? "-" + digits : digits;
    }
    case 'f':
        return FixedText(ToNumber(value), precision < 0 ? 2 : precision, false);
    case 'n':
        return FixedText(ToNumber(value), precision < 0 ? 2 : precision, true);
    case 'e':
        return ScientificText(ToNumber(value), precision < 0 ? 15 : precision);
    case 'g':
        return GeneralText(ToNumber(value), precision);
    case 's': {
        std::string s = ToText(value);
        if (precision >= 0)
            s.resize(CharOffset(s, static_cast<std::size_t>(precision)));
        return s;
    }
    default:
        Fault("格式" + Quoted(directive) + "无效");
    }
}

// "%" [index ":"] ["-"] [width] ["." precision] d|f|n|e|g|s, and "%%".
std::string FormatValues(std::string_view format, const TArgs& args) {
    std::string out;
    std::size_t next = 0;
    std::size_t i = 0;
    const auto number = [&]() {
        int v = -1;
        for (int digits = 0; i < format.size() && IsDigit(format[i]) && digits < 4; ++i, ++digits)
            v = std::max(v, 0) * 10 + (format[i] - '0');
        return v;
    };
    while (i < format.size()) {
        if (format[i] != '%') {
            out += format[i++];
            continue;
        }
        const std::size_t directiveStart = i++;
        if (i < format.size() && format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        int first = number();
        if (first >= 0 && i < format.size() && format[i] == ':') {
            next = static_cast<std::size_t>(first);
            first = -1;
            ++i;
        }
        bool left = false;
        if (first < 0 && i < format.size() && format[i] == '-') {
            left = true;
            ++i;
        }
        const int width = first >= 0 ? first : number();
        int precision = -1;
        if (i < format.size() && format[i] == '.') {
            ++i;
            precision = std::max(number(), 0);
        }
        if (i >= format.size())
            Fault("格式" + Quoted(format.substr(directiveStart)) + "不完整");
        const char kind = LowerChar(format[i++]);
        const std::string_view directive = format.substr(directiveStart, i - directiveStart);
        if (next >= args.size())
            Fault("格式" + Quoted(directive) + "缺少参数");
        std::string text = FormatOne(kind, precision, args[next++], directive);
        const std::size_t chars = CharCount(text);
        if (width > 0 && chars < static_cast<std::size_t>(width)) {
            const std::size_t fill = static_cast<std::size_t>(width) - chars;
            if (left)
                text.append(fill, ' ');
            else
                text.insert(0, fill, ' ');
        }
        out += text;
    }
    return out;
}

// --- dates -----------------------------------------------------------------

struct TDateTime {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Days since 1970-01-01 to a calendar date (proleptic Gregorian).
void CivilFromDays(long long z, TDateTime& dt) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    dt.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    dt.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    dt.year = static_cast<int>(yoe + era * 400 + (dt.month <= 2));
}

bool IsValid(const TDateTime& dt) {
    if (dt.year < 1 || dt.year > 9999 || dt.month < 1 || dt.month > 12 || dt.day < 1)
        return false;
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (dt.year % 4 == 0 && dt.year % 100 != 0) || dt.year % 400 == 0;
    const int days = kDays[dt.month - 1] + (dt.month == 2 && leap ? 1 : 0);
    return dt.day <= days && dt.hour < 24 && dt.minute < 60 && dt.second < 60 && dt.millisecond < 1000;
}

// A date serial number: days since 1899-12-30, the time as the fraction.
TDateTime FromSerial(double v) {
    if (!(std::fabs(v) < 3.0e6))
        Fault(Quoted(FloatToStr(v)) + "不是有效的日期");
    const double days = std::floor(v);
    long long ms = std::llround((v - days) * 86400000.0);
    long long day = static_cast<long long>(days);
    if (ms >= 86400000) {
        ++day;
        ms -= 86400000;
    }
    TDateTime dt;
    CivilFromDays(day + kSerialEpoch, dt);
    dt.hour = static_cast<int>(ms / 3600000);
    dt.minute = static_cast<int>(ms / 60000 % 60);
    dt.second = static_cast<int>(ms / 1000 % 60);
    dt.millisecond = static_cast<int>(ms % 1000);
    return dt;
}

// "2024-03-05", "2024/3/5", "2024.03.05", "2024年3月5日", each optionally
// followed by a time, or a time alone ("07:08", "07:08:09", "07:08:09.123").
bool ParseDateText(std::string_view text, TDateTime& dt) {
    const std::string_view s = TrimBlanks(text);
    std::size_t i = 0;
    const auto number = [&](std::size_t maxDigits, int& out) {
        const std::size_t begin = i;
        out = 0;
        while (i < s.size() && IsDigit(s[i]) && i - begin < maxDigits)
            out = out * 10 + (s[i++] - '0');
        return i > begin;
    };
    const auto eat = [&](std::string_view what) {
        if (s.substr(i, what.size()) != what)
            return false;
        i += what.size();
        return true;
    };
    dt = TDateTime{};
    int first = 0;
    if (!number(4, first))
        return false;
    if (i < s.size() && s[i] != ':') {
        dt.year = first;
        if (!(eat("-") || eat("/") || eat(".") || eat("年")) || !number(2, dt.month))
            return false;
        if (!(eat("-") || eat("/") || eat(".") || eat("月")) || !number(2, dt.day))
            return false;
        eat("日");
        if (i == s.size())
            return IsValid(dt);
        if (!(eat(" ") || eat("T")))
            return false;
        while (eat(" ")) {
        }
        if (!number(2, first))
            return false;
    }
    dt.hour = first;
    if (!eat(":") || !number(2, dt.minute))
        return false;
    if (eat(":")) {
        if (!number(2, dt.second))
            return false;
        if (eat(".") && !number(3, dt.millisecond))
            return false;
    }
    return i == s.size() && IsValid(dt);
}

// A value as a date: a serial number or a date text.
bool DateOf(const TReportValue& value, TDateTime& dt) {
    if (const auto* d = std::get_if<double>(&value)) {
        dt = FromSerial(*d);
        return true;
    }
    const auto* s = std::get_if<std::string>(&value);
    if (!s) {
        if (std::holds_alternative<bool>(value))
            Fault("逻辑值不是日期");
        return false;
    }
    if (IsBlank(*s))
        return false;
    double serial = 0;
    if (ParseDateText(*s, dt))
        return true;
    if (!TextNumber(*s, serial))
        Fault(Quoted(*s) + "不是有效的日期");
    dt = FromSerial(serial);
    return true;
}

std::string Padded(int value, std::size_t width) {
    std::string s = std::to_string(value);
    if (s.size() < width)
        s.insert(0, width - s.size(), '0');
    return s;
}

// yyyy yy m mm d dd h hh n nn s ss z zzz; "m" right after an hour means
// minutes; quoted text and everything else is copied.
std::string FormatDateTimeText(std::string_view format, const TDateTime& dt) {
    std::string out;
    bool afterHour = false;
    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        if (c == '"' || c == '\'') {
            const std::size_t end = format.find(c, i + 1);
            const std::size_t stop = end == std::string_view::npos ? format.size() : end;
            out.append(format.substr(i + 1, stop - i - 1));
            i = stop + 1;
            continue;
        }
        const char l = LowerChar(c);
        if (std::strchr("ymdhnsz", l) == nullptr || l == '\0') {
            out += c;
            ++i;
            continue;
        }
        std::size_t run = 1;
        while (i + run < format.size() && LowerChar(format[i + run]) == l)
            ++run;
        i += run;
        const std::size_t width = run >= 2 ? 2 : 1;
        switch (l) {
        case 'y':
            out += run <= 2 ? Padded(dt.year % 100, 2) : Padded(dt.year, 4);
            break;
        case 'm':
            out += Padded(afterHour ? dt.minute : dt.month, width);
            break;
        case 'd':
            out += Padded(dt.day, width);
            break;
        case 'h':
            out += Padded(dt.hour, width);
            break;
        case 'n':
            out += Padded(dt.minute, width);
            break;
        case 's':
            out += Padded(dt.second, width);
            break;
        default: // 'z'
            out += Padded(dt.millisecond, run >= 3 ? 3 : 1);
            break;
        }
        afterHour = l == 'h';
    }
    return out;
}

std::string DateTimeText(std::string_view format, const TReportValue& value) {
    TDateTime dt;
    if (!DateOf(value, dt))
        return {};
    if (format.empty())
        format = dt.hour || dt.minute || dt.second ? "yyyy-mm-dd hh:nn:ss" : "yyyy-mm-dd";
    return FormatDateTimeText(format, dt);
}

TDateTime LocalNow() {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    TDateTime dt;
    dt.year = tm.tm_year + 1900;
    dt.month = tm.tm_mon + 1;
    dt.day = tm.tm_mday;
    dt.hour = tm.tm_hour;
    dt.minute = tm.tm_min;
    dt.second = tm.tm_sec;
    return dt;
}

// --- functions -------------------------------------------------------------

std::string TrimControl(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return std::string(s.substr(b, e - b));
}

struct TFunction {
    const char* name; // upper case
    int minArgs, maxArgs;
    TReportValue (*body)(const TArgs&);
};

// IIF, Format and the aggregates read their arguments themselves (see TParser).
const TFunction kFunctions[] = {
    {"FORMATFLOAT", 2, 2,
     [](const TArgs& a) -> TReportValue { return FormatFloatText(ToText(a[0]), ToNumber(a[1])); }},
    {"COPY", 3, 3,
     [](const TArgs& a) -> TReportValue {
         const std::string s = ToText(a[0]);
         const std::int64_t index = std::max<std::int64_t>(ToInt(ToNumber(a[1])), 1);
         const std::int64_t count = ToInt(ToNumber(a[2]));
         const auto chars = static_cast<std::int64_t>(CharCount(s));
         if (count <= 0 || index > chars)
             return std::string();
         const std::size_t b = CharOffset(s, static_cast<std::size_t>(index - 1));
         const std::size_t e = CharOffset(s, static_cast<std::size_t>(index - 1 + std::min(count, chars)));
         return s.substr(b, e - b);
     }},
    {"TRIM", 1, 1, [](const TArgs& a) -> TReportValue { return TrimControl(ToText(a[0])); }},
    {"LENGTH", 1, 1, [](const TArgs& a) -> TReportValue { return static_cast<double>(CharCount(ToText(a[0]))); }},
    {"POS", 2, 2,
     [](const TArgs& a) -> TReportValue {
         const std::string sub = ToText(a[0]), s = ToText(a[1]);
         const std::size_t at = sub.empty() ? std::string::npos : s.find(sub);
         if (at == std::string::npos)
             return 0.0;
         return static_cast<double>(CharCount(std::string_view(s).substr(0, at)) + 1);
     }},
    {"UPPERCASE", 1, 1, [](const TArgs& a) -> TReportValue { return UpperAscii(ToText(a[0])); }},
    {"LOWERCASE", 1, 1, [](const TArgs& a) -> TReportValue { return LowerAscii(ToText(a[0])); }},
    {"INTTOSTR", 1, 1, [](const TArgs& a) -> TReportValue { return std::to_string(ToInt(ToNumber(a[0]))); }},
    {"FLOATTOSTR", 1, 1, [](const TArgs& a) -> TReportValue { return FloatToStr(ToNumber(a[0])); }},
    {"STRTOFLOAT", 1, 1,
     [](const TArgs& a) -> TReportValue {
         if (const auto* d = std::get_if<double>(&a[0]))
             return *d;
         const std::string s = ToText(a[0]);
         double v = 0;
         if (!TextNumber(s, v))
             Fault(Quoted(s) + "不是有效的数值");
         return v;
     }},
    {"ROUND", 1, 1, [](const TArgs& a) -> TReportValue { return Checked(std::round(ToNumber(a[0]))); }},
    {"TRUNC", 1, 1, [](const TArgs& a) -> TReportValue { return Checked(std::trunc(ToNumber(a[0]))); }},
    {"ABS", 1, 1, [](const TArgs& a) -> TReportValue { return std::fabs(ToNumber(a[0])); }},
    {"FORMATDATETIME", 2, 2, [](const TArgs& a) -> TReportValue { return DateTimeText(ToText(a[0]), a[1]); }},
    {"DATE", 0, 0, [](const TArgs&) -> TReportValue { return FormatDateTimeText("yyyy-mm-dd", LocalNow()); }},
    {"TIME", 0, 0, [](const TArgs&) -> TReportValue { return FormatDateTimeText("hh:nn:ss", LocalNow()); }},
    {"NOW", 0, 0,
     [](const TArgs&) -> TReportValue { return FormatDateTimeText("yyyy-mm-dd hh:nn:ss", LocalNow()); }},
    {"ROUNDTO", 2, 2,
     [](const TArgs& a) -> TReportValue {
         const auto digit = std::clamp<std::int64_t>(ToInt(ToNumber(a[1])), -1000, 1000);
         return RoundTo(ToNumber(a[0]), static_cast<int>(digit));
     }},
    {"RMB", 1, 1, [](const TArgs& a) -> TReportValue { return RMB(ToNumber(a[0])); }},
    // An empty amount (a field left blank) gives an empty text.
    {"RMB2", 1, 1,
     [](const TArgs& a) -> TReportValue {
         const std::string text = ToText(a[0]);
         return IsBlank(text) ? std::string() : RMB2(text);
     }},
};

const TFunction* FindFunction(std::string_view name) {
    const std::string upper = UpperAscii(name);
    for (const auto& f : kFunctions)
        if (upper == f.name)
            return &f;
    return nullptr;
}

bool IsAggregate(const std::string& upper) {
    return upper == "SUM" || upper == "AVG" || upper == "MIN" || upper == "MAX" || upper == "COUNT";
}

bool IsOperatorWord(std::string_view name) {
    for (const char* w : {"div", "mod", "and", "or", "xor", "not"})
        if (EqualsNoCase(name, w))
            return true;
    return false;
}

// A band named in quotes ('MasterData1') or plainly.
std::string BandName(std::string_view text) {
    if (text.size() < 2 || text.front() != '\'' || text.back() != '\'')
        return std::string(text);
    std::string out;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        out += text[i];
        if (text[i] == '\'' && text[i + 1] == '\'')
            ++i;
    }
    return out;
}

// --- the parser ------------------------------------------------------------

// Recursive descent with Pascal's levels: relations, then + - or xor, then
// * / div mod and, then the signs and not. While `skip_` is set the parser
// only reads: the branch IIF does not take, the right side of a decided
// and/or and the arguments of aggregates are checked but not evaluated.
class TParser {
public:
    // `strict`: a bare name that is no variable, field or function is a
    // mistake rather than null (memo text, where "[见附件]" is meant as text).
    TParser(std::string_view text, IReportScope& scope, bool strict = false)
        : s_(text), scope_(scope), strict_(strict) {}

    TReportValue Run() {
        TReportValue v = Expression();
        SkipBlanks();
        if (pos_ < s_.size())
            FailAt(pos_, "多余的内容" + Quoted(s_.substr(pos_)));
        return v;
    }

private:
    enum class TRelation { None, Eq, Ne, Lt, Gt, Le, Ge };

    std::string_view s_;
    IReportScope& scope_;
    std::size_t pos_ = 0;
    bool strict_ = false;
    bool skip_ = false;
    int depth_ = 0;

    [[noreturn]] void FailAt(std::size_t at, const std::string& message) const {
        Fault(message + "（第 " + std::to_string(CharCount(s_.substr(0, at)) + 1) + " 个字符）");
    }

    void SkipBlanks() {
        while (pos_ < s_.size() && IsBlankChar(s_[pos_]))
            ++pos_;
    }

    char Peek() {
        SkipBlanks();
        return pos_ < s_.size() ? s_[pos_] : '\0';
    }

    bool Eat(char c) {
        if (Peek() != c || pos_ >= s_.size())
            return false;
        ++pos_;
        return true;
    }

    void Expect(char c) {
        if (!Eat(c))
            FailAt(pos_, std::string("缺少“") + c + "”");
    }

    bool EatWord(std::string_view word) {
        SkipBlanks();
        std::size_t end = pos_;
        while (end < s_.size() && IsNameChar(s_[end]))
            ++end;
        if (!EqualsNoCase(s_.substr(pos_, end - pos_), word))
            return false;
        pos_ = end;
        return true;
    }

    template <class F>
    TReportValue Skipped(bool skip, F&& parse) {
        const bool old = skip_;
        skip_ = old || skip;
        TReportValue v = parse();
        skip_ = old;
        return v;
    }

    TReportValue Expression() {
        TReportValue left = Simple();
        for (;;) {
            const TRelation op = Relation();
            if (op == TRelation::None)
                return left;
            const TReportValue right = Simple();
            if (skip_)
                continue;
            const int c = CompareValues(left, right);
            switch (op) {
            case TRelation::Eq:
                left = c == 0;
                break;
            case TRelation::Ne:
                left = c != 0;
                break;
            case TRelation::Lt:
                left = c < 0;
                break;
            case TRelation::Gt:
                left = c > 0;
                break;
            case TRelation::Le:
                left = c <= 0;
                break;
            default:
                left = c >= 0;
                break;
            }
        }
    }

    TRelation Relation() {
        const char c = Peek();
        const char d = pos_ + 1 < s_.size() ? s_[pos_ + 1] : '\0';
        if (c == '=') {
            ++pos_;
            return TRelation::Eq;
        }
        if (c == '<') {
            pos_ += d == '>' || d == '=' ? 2 : 1;
            return d == '>' ? TRelation::Ne : d == '=' ? TRelation::Le : TRelation::Lt;
        }
        if (c == '>') {
            pos_ += d == '=' ? 2 : 1;
            return d == '=' ? TRelation::Ge : TRelation::Gt;
        }
        return TRelation::None;
    }

    TReportValue Simple() {
        TReportValue left = Term();
        for (;;) {
            const char c = Peek();
            if (c == '+' || c == '-') {
                ++pos_;
                const TReportValue right = Term();
                if (!skip_)
                    left = c == '+' ? Add(left, right) : Arithmetic(left, right, '-');
            } else if (EatWord("or")) {
                left = Logical(left, '|');
            } else if (EatWord("xor")) {
                left = Logical(left, '^');
            } else {
                return left;
            }
        }
    }

    TReportValue Term() {
        TReportValue left = Factor();
        for (;;) {
            char op = Peek();
            if (op == '*' || op == '/')
                ++pos_;
            else if (EatWord("div"))
                op = 'd';
            else if (EatWord("mod"))
                op = 'm';
            else if (EatWord("and")) {
                left = Logical(left, '&');
                continue;
            } else
                return left;
            const TReportValue right = Factor();
            if (!skip_)
                left = Arithmetic(left, right, op);
        }
    }

    // The right side of and / or / xor. A yes/no left side that decides
    // the result leaves the right side unevaluated, so that
    // "(<X> <> 0) and (<Y> / <X> > 1)" is safe.
    TReportValue Logical(const TReportValue& left, char op) {
        const bool* yes = std::get_if<bool>(&left);
        const bool decided = !skip_ && yes && ((op == '&' && !*yes) || (op == '|' && *yes));
        const TReportValue right = Skipped(decided, [&] { return op == '&' ? Factor() : Term(); });
        if (skip_)
            return {};
        if (decided)
            return *yes;
        return Combine(left, right, op);
    }

    TReportValue Factor() {
        if (++depth_ > kMaxDepth)
            FailAt(pos_, "表达式嵌套太深");
        TReportValue v = Unary();
        --depth_;
        return v;
    }

    TReportValue Unary() {
        const char c = Peek();
        if (c == '-' || c == '+') {
            ++pos_;
            const TReportValue v = Factor();
            if (skip_)
                return {};
            const double x = ToNumber(v);
            return Checked(c == '-' ? -x : x);
        }
        if (EatWord("not")) {
            const TReportValue v = Factor();
            if (skip_)
                return {};
            if (std::holds_alternative<double>(v))
                return static_cast<double>(~ToInt(std::get<double>(v)));
            return !ToBool(v);
        }
        return Primary();
    }

    TReportValue Primary() {
        const char c = Peek();
        if (pos_ >= s_.size())
            FailAt(pos_, "缺少运算对象");
        if (IsDigit(c))
            return Number();
        if (c == '\'' || c == '#')
            return StringLiteral();
        if (c == '(' || c == '[') {
            ++pos_;
            TReportValue v = Expression();
            Expect(c == '(' ? ')' : ']');
            return v;
        }
        if (c == '<')
            return Reference();
        if (IsNameStart(c))
            return Name();
        FailAt(pos_, "无法识别的" + Quoted(CharAt(s_, pos_)));
    }

    TReportValue Number() {
        const std::size_t begin = pos_;
        const auto digits = [&] {
            while (pos_ < s_.size() && IsDigit(s_[pos_]))
                ++pos_;
        };
        digits();
        if (pos_ + 1 < s_.size() && s_[pos_] == '.' && IsDigit(s_[pos_ + 1])) {
            ++pos_;
            digits();
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            std::size_t e = pos_ + 1;
            if (e < s_.size() && (s_[e] == '+' || s_[e] == '-'))
                ++e;
            if (e < s_.size() && IsDigit(s_[e])) {
                pos_ = e;
                digits();
            }
        }
        double v = 0;
        const auto [end, ec] = std::from_chars(s_.data() + begin, s_.data() + pos_, v);
        if (ec != std::errc() || end != s_.data() + pos_ || !std::isfinite(v))
            FailAt(begin, "数值" + Quoted(s_.substr(begin, pos_ - begin)) + "超出范围");
        return v;
    }

    // 'text' with '' for a quote, #13 / #$0D character codes, run together.
    TReportValue StringLiteral() {
        std::string out;
        for (;;) {
            if (pos_ < s_.size() && s_[pos_] == '\'') {
                out += Enclosed("字符串缺少结束的单引号");
            } else if (pos_ < s_.size() && s_[pos_] == '#') {
                const std::size_t start = pos_++;
                const bool hex = pos_ < s_.size() && s_[pos_] == '$';
                if (hex)
                    ++pos_;
                const std::size_t digitsStart = pos_;
                while (pos_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[pos_])) &&
                       (hex || IsDigit(s_[pos_])))
                    ++pos_;
                unsigned long code = 0;
                const auto read = std::from_chars(s_.data() + digitsStart, s_.data() + pos_, code, hex ? 16 : 10);
                if (pos_ == digitsStart || read.ec != std::errc() || code > 0x10FFFF)
                    FailAt(start, "字符编码" + Quoted(s_.substr(start, pos_ - start)) + "无效");
                AppendUtf8(static_cast<char32_t>(code), out);
            } else {
                return out;
            }
        }
    }

    // A double-quoted name at the position ("" for a quote inside).
    std::string QuotedName() { return Enclosed("名称缺少结束的双引号"); }

    // The text between the quote at the position and its closing twin; a
    // doubled quote inside stands for one. `unclosed` when there is none.
    std::string Enclosed(const char* unclosed) {
        const std::size_t start = pos_;
        const char quote = s_[pos_++];
        std::string text;
        for (;;) {
            if (pos_ >= s_.size())
                FailAt(start, unclosed);
            const char c = s_[pos_++];
            if (c != quote) {
                text += c;
            } else if (pos_ < s_.size() && s_[pos_] == quote) {
                text += quote;
                ++pos_;
            } else {
                return text;
            }
        }
    }

    // An unknown data set, field or variable is null: the memo shows nothing.
    TReportValue FieldValue(std::string_view dataSet, std::string_view field) {
        TReportValue v;
        if (skip_ || !scope_.Field(dataSet, field, v))
            return {};
        return v;
    }

    TReportValue VariableValue(std::string_view name) {
        TReportValue v;
        if (skip_ || !scope_.Variable(name, v))
            return {};
        return v;
    }

    // <DS."Field">, <DS.Field> or <Variable>.
    TReportValue Reference() {
        const std::size_t start = pos_++;
        const std::size_t nameStart = pos_;
        while (pos_ < s_.size() && s_[pos_] != '>' && s_[pos_] != '"')
            ++pos_;
        if (pos_ >= s_.size())
            FailAt(start, "“<”缺少对应的“>”");
        if (s_[pos_] == '"') {
            std::string_view dataSet = TrimBlanks(s_.substr(nameStart, pos_ - nameStart));
            if (dataSet.size() < 2 || dataSet.back() != '.')
                FailAt(start, "字段应写作 <数据集.\"字段\">");
            dataSet = TrimBlanks(dataSet.substr(0, dataSet.size() - 1));
            const std::string field = QuotedName();
            if (!Eat('>'))
                FailAt(start, "“<”缺少对应的“>”");
            return FieldValue(dataSet, field);
        }
        const std::string_view name = TrimBlanks(s_.substr(nameStart, pos_ - nameStart));
        ++pos_;
        if (name.empty())
            FailAt(start, "“<>”中缺少名称");
        const auto dot = name.find('.');
        if (!skip_ && dot != std::string_view::npos && dot > 0 && dot + 1 < name.size()) {
            TReportValue v;
            if (scope_.Field(TrimBlanks(name.substr(0, dot)), TrimBlanks(name.substr(dot + 1)), v))
                return v;
        }
        return VariableValue(name);
    }

    // A function call, DS."Field", DS.Field, True/False or a variable.
    TReportValue Name() {
        const std::size_t start = pos_;
        while (pos_ < s_.size() && IsNameChar(s_[pos_]))
            ++pos_;
        if (pos_ < s_.size() && s_[pos_] == '#') // Page#, Line#, TotalPages#
            ++pos_;
        const std::string_view name = s_.substr(start, pos_ - start);
        if (pos_ + 1 < s_.size() && s_[pos_] == '.' && (s_[pos_ + 1] == '"' || IsNameStart(s_[pos_ + 1]))) {
            ++pos_;
            std::string field;
            if (s_[pos_] == '"') {
                field = QuotedName();
            } else {
                const std::size_t b = pos_;
                while (pos_ < s_.size() && IsNameChar(s_[pos_]))
                    ++pos_;
                field = s_.substr(b, pos_ - b);
            }
            return FieldValue(name, field);
        }
        if (Peek() == '(')
            return Call(name, start);
        if (EqualsNoCase(name, "True"))
            return true;
        if (EqualsNoCase(name, "False"))
            return false;
        if (IsOperatorWord(name))
            FailAt(start, "缺少运算对象");
        if (skip_)
            return {};
        TReportValue v;
        if (scope_.Variable(name, v))
            return v;
        // Date, Now, Time without parentheses when no variable has the name.
        if (const TFunction* f = FindFunction(name))
            return Invoke(*f, name, {}, start);
        if (strict_)
            FailAt(start, "未知的名称" + Quoted(name));
        return {};
    }

    TReportValue Call(std::string_view name, std::size_t start) {
        const std::string upper = UpperAscii(name);
        Expect('(');
        if (upper == "IIF")
            return Iif();
        if (upper == "FORMAT")
            return FormatCall();
        if (IsAggregate(upper))
            return AggregateCall(upper);
        const TFunction* f = FindFunction(upper);
        if (!f)
            FailAt(start, "未知的函数" + Quoted(name));
        TArgs args;
        if (!Eat(')')) {
            do
                args.push_back(Expression());
            while (Eat(','));
            Expect(')');
        }
        return Invoke(*f, name, args, start);
    }

    TReportValue Invoke(const TFunction& f, std::string_view name, const TArgs& args, std::size_t start) {
        const int n = static_cast<int>(args.size());
        if (n < f.minArgs || n > f.maxArgs) {
            std::string need = f.minArgs == f.maxArgs ? std::to_string(f.minArgs)
                                                      : std::to_string(f.minArgs) + " 到 " + std::to_string(f.maxArgs);
            FailAt(start, "函数" + Quoted(name) + "需要 " + need + " 个参数");
        }
        if (skip_)
            return {};
        try {
            return f.body(args);
        } catch (const std::invalid_argument& e) {
            Fault(std::string(name) + "：" + e.what());
        }
    }

    // IIF(condition, a, b): only the branch taken is evaluated.
    TReportValue Iif() {
        const TReportValue condition = Expression();
        Expect(',');
        const bool yes = !skip_ && ToBool(condition);
        const TReportValue a = Skipped(!yes, [&] { return Expression(); });
        Expect(',');
        const TReportValue b = Skipped(yes, [&] { return Expression(); });
        Expect(')');
        if (skip_)
            return {};
        return yes ? a : b;
    }

    // Format(format, [a, b, ...]); a single argument may go without brackets.
    TReportValue FormatCall() {
        const TReportValue format = Expression();
        Expect(',');
        TArgs args;
        if (Eat('[')) {
            if (!Eat(']')) {
                do
                    args.push_back(Expression());
                while (Eat(','));
                Expect(']');
            }
        } else {
            args.push_back(Expression());
        }
        Expect(')');
        if (skip_)
            return {};
        return FormatValues(ToText(format), args);
    }

    // The text of the next argument, read but not evaluated.
    std::string_view ArgumentText() {
        SkipBlanks();
        const std::size_t begin = pos_;
        Skipped(true, [&] { return Expression(); });
        return TrimBlanks(s_.substr(begin, pos_ - begin));
    }

    // SUM/AVG/MIN/MAX/COUNT(expression[, band[, flags]]) and COUNT(band):
    // the engine gets the argument's text and evaluates it per row. Where
    // it cannot aggregate, the value is null.
    TReportValue AggregateCall(const std::string& function) {
        std::string expression(ArgumentText());
        std::string band;
        bool hasBand = false;
        int flags = 0;
        if (Eat(',')) {
            band = BandName(ArgumentText());
            hasBand = true;
            if (Eat(',')) {
                const TReportValue v = Expression();
                if (!skip_)
                    flags = static_cast<int>(std::clamp<std::int64_t>(ToInt(ToNumber(v)), -65536, 65536));
            }
        }
        Expect(')');
        if (function == "COUNT" && !hasBand) {
            band = BandName(expression);
            expression.clear();
        }
        TReportValue out;
        if (skip_ || !scope_.Aggregate(function, expression, band, flags, out))
            return {};
        return out;
    }
};

// The index of the "]" that closes the "[" at `open`; npos when none.
// Quotes hide brackets.
std::size_t ClosingBracket(std::string_view text, std::size_t open) {
    int depth = 0;
    char quote = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']' && --depth == 0) {
            return i;
        }
    }
    return std::string_view::npos;
}

// Where the " #" of an inline format starts in the text of a bracket;
// npos when there is none. A "#" right after an operator is a character
// code ('a' + #13), not a format.
std::size_t InlineFormatStart(std::string_view inner) {
    int depth = 0;
    char quote = 0;
    for (std::size_t i = 0; i + 2 < inner.size(); ++i) {
        const char c = inner[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(' || c == '[') {
            ++depth;
        } else if (c == ')' || c == ']') {
            --depth;
        } else if (c == ' ' && inner[i + 1] == '#' && depth == 0) {
            const std::string_view before = TrimBlanks(inner.substr(0, i));
            if (!before.empty() && std::strchr("+-*/=(,[", before.back()) == nullptr)
                return i;
        }
    }
    return std::string_view::npos;
}

TReportValue EvaluateStrict(std::string_view text, IReportScope& scope) {
    try {
        return TParser(text, scope, true).Run();
    } catch (const TExprFault& e) {
        throw EReportExprError("报表表达式" + Quoted(text) + "有误：" + e.what());
    }
}

// A value under the memo's display format.
std::string MemoValueText(const TReportValue& value, const TMemoFormat& f) {
    if (f.hideZeros) {
        const auto* d = std::get_if<double>(&value);
        if (d && *d == 0)
            return {};
    }
    switch (f.kind) {
    case 'n': return ReportValueText(value, f.format);
    case 'd': return ReportDateText(f.format, value);
    case 'b': {
        // "否,是": the text before the comma for no, after it for yes.
        const std::size_t comma = f.format.find(',');
        if (comma == std::string_view::npos || std::holds_alternative<std::monostate>(value))
            return ReportValueText(value);
        bool yes = false;
        try {
            yes = ToBool(value);
        } catch (const TExprFault&) {
            return ReportValueText(value);
        }
        return std::string(yes ? f.format.substr(comma + 1) : f.format.substr(0, comma));
    }
    default: return ReportValueText(value);
    }
}

// One bracket's text: the expression and, after " #", a letter for the kind
// of format and the format: "n%2.2f", "n#,##0.00", "dyyyy-mm-dd". Templates
// also write other characters there ("#9,##0.00"); they count as numeric.
std::string ExpandExpression(std::string_view inner, IReportScope& scope, const TMemoFormat& memoFormat) {
    const std::size_t at = InlineFormatStart(inner);
    if (at == std::string_view::npos)
        return MemoValueText(EvaluateStrict(inner, scope), memoFormat);
    const TReportValue value = EvaluateStrict(inner.substr(0, at), scope);
    const char kind = LowerChar(inner[at + 2]);
    const std::string_view format = inner.substr(at + 3);
    if (kind == 'd')
        return DateTimeText(format, value);
    return ReportValueText(value, format);
}

} // namespace

std::string ReportDateText(std::string_view pattern, const TReportValue& value) {
    try {
        return DateTimeText(pattern, value);
    } catch (const EReportExprError&) {
        return ReportValueText(value); // not a date: shown as it is
    }
}

TReportValue EvaluateReportExpression(std::string_view text, IReportScope& scope) {
    try {
        return TParser(text, scope).Run();
    } catch (const TExprFault& e) {
        throw EReportExprError("报表表达式" + Quoted(text) + "有误：" + e.what());
    }
}

std::string ExpandReportText(std::string_view text, IReportScope& scope, const TMemoFormat& format) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('[', i);
        if (open == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, open - i));
        const std::size_t close = ClosingBracket(text, open);
        if (close == std::string_view::npos) {
            // A "[" without its "]" is text.
            out += '[';
            i = open + 1;
            continue;
        }
        const std::string_view inner = text.substr(open + 1, close - open - 1);
        if (IsBlank(inner)) {
            out.append(text.substr(open, close - open + 1));
        } else {
            try {
                out += ExpandExpression(inner, scope, format);
            } catch (const EReportExprError& e) {
                out.append(text.substr(open, close - open + 1));
                scope.Note(std::string(e.what()) + "，按原文打印");
            }
        }
        i = close + 1;
    }
    return out;
}

std::string ReportValueText(const TReportValue& value, std::string_view displayFormat) {
    if (std::holds_alternative<std::monostate>(value))
        return {};
    if (displayFormat.empty())
        return ToText(value);
    const auto* text = std::get_if<std::string>(&value);
    if (text && IsBlank(*text))
        return *text;
    double number = 0;
    bool numeric = false;
    if (const auto* d = std::get_if<double>(&value)) {
        number = *d;
        numeric = true;
    } else if (text) {
        numeric = TextNumber(*text, number);
    }
    const bool percent = displayFormat.find('%') != std::string_view::npos;
    if (!percent) {
        // A FormatFloat pattern for numbers; no other display format changes a value.
        if (numeric && displayFormat.find_first_of("#0") != std::string_view::npos)
            return FormatFloat(displayFormat, number);
        return ToText(value);
    }
    if (numeric)
        return FormatPercent(displayFormat, number);
    try {
        return FormatPercent(displayFormat, value);
    } catch (const EReportExprError&) {
        return ToText(value); // text under a numeric format shows as it is
    }
}

std::string FormatFloat(std::string_view pattern, double value) {
    return FormatFloatText(pattern, value);
}

std::string FormatPercent(std::string_view format, const TReportValue& value) {
    return FormatValues(format, TArgs{value});
}

} // namespace kv
