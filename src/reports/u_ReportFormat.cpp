// Display formats of the report engine: numbers and dates as the templates'
// display formats ask, one set of conversions for the memo texts and functions.
#include "reports/u_ReportFormat.h"

#include "core/u_Codec.h"
#include "core/u_PublicFun.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace kv {
namespace expr {
namespace {

// Day 0 of date serial numbers (1899-12-30), counted from 1970-01-01.
constexpr long long kSerialEpoch = -25569;

} // namespace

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

} // namespace expr

using namespace expr;

std::string ReportDateText(std::string_view pattern, const TReportValue& value) {
    try {
        return DateTimeText(pattern, value);
    } catch (const EReportExprError&) {
        return ReportValueText(value); // not a date: shown as it is
    }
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
