#include "reports/u_ReportFunctions.h"

#include "reports/u_ReportFormat.h"
#include "core/u_Codec.h"
#include "core/u_PublicFun.h"

#include <algorithm>
#include <cmath>

namespace kv::expr {

// --- functions -------------------------------------------------------------

std::string TrimControl(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return std::string(s.substr(b, e - b));
}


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

} // namespace kv::expr
