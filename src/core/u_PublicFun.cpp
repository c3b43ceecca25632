#include "core/u_PublicFun.h"

#include "core/u_FileUtil.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace kv {
namespace {

// Digit capitals, position units, group units, then 元 角 分 厘 点 负 整.
constexpr const char* kCapitals[23] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒",
                                       "捌", "玖", "拾", "佰", "仟", "万", "亿", "兆",
                                       "元", "角", "分", "厘", "点", "负", "整"};
constexpr int kYuan = 16, kJiao = 17, kFen = 18, kFu = 21, kZheng = 22;

std::string Digit(char c) {
    return kCapitals[c - '0'];
}

void EraseFirst(std::string& s, std::string_view what) {
    auto p = s.find(what);
    if (p != std::string::npos)
        s.erase(p, what.size());
}

bool StartsWith(const std::string& s, std::string_view p) {
    return s.compare(0, p.size(), p) == 0;
}

std::string Capitals(double amount, bool appendZheng) {
    if (!std::isfinite(amount) || std::fabs(amount) >= 1e16)
        throw std::invalid_argument("金额超出范围");
    std::string text = FormatAmount2(amount);
    if (text == "0.00")
        return kCapitals[0];
    bool negative = text[0] == '-';
    if (negative)
        text.erase(0, 1);
    const auto dot = text.find('.');
    const std::string intPart = text.substr(0, dot);
    const std::string decPart = text.substr(dot + 1, 2);

    std::string result;
    bool zeroPending = true;
    int group = 0;
    for (std::size_t end = intPart.size(); end > 0; ++group) {
        std::size_t start = end >= 4 ? end - 4 : 0;
        std::string groupText;
        for (std::size_t i = end; i > start; --i) {
            const int k = static_cast<int>(end - i);
            const char c = intPart[i - 1];
            if (c == '0') {
                if (!zeroPending && k > 0)
                    groupText = kCapitals[0] + groupText;
                zeroPending = true;
            } else {
                groupText = Digit(c) + std::string(k > 0 ? kCapitals[9 + k] : "") + groupText;
                zeroPending = false;
            }
        }
        if (!groupText.empty())
            result = groupText + std::string(group > 0 ? kCapitals[12 + group] : "") + result;
        else if (!result.empty() && !StartsWith(result, kCapitals[0]))
            result = kCapitals[0] + result;
        end = start;
    }
    if (!result.empty())
        result += kCapitals[kYuan];
    result += Digit(decPart[0]) + kCapitals[kJiao];
    result += Digit(decPart[1]) + kCapitals[kFen];
    if (result.empty())
        result = kCapitals[0];
    if (negative)
        result = kCapitals[kFu] + result;
    // The cents digit of the formatted amount decides "整", so the text and
    // the mark always agree.
    if (appendZheng && decPart[1] == '0')
        result += kCapitals[kZheng];
    EraseFirst(result, "零分");
    EraseFirst(result, "零角");
    return result;
}

} // namespace

std::string FormatAmount2(double amount) {
    if (!std::isfinite(amount))
        throw std::invalid_argument("金额超出范围");
    // 18 significant digits, then decimal rounding half away from zero.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17e", amount);
    std::string s(buf);
    bool negative = s[0] == '-';
    if (negative)
        s.erase(0, 1);
    const auto e = s.find('e');
    const int exp = std::stoi(s.substr(e + 1));
    std::string digits = s.substr(0, 1) + s.substr(2, e - 2); // 18 digits, point after the first
    // Value = 0.d1d2... * 10^(exp+1). Build integer digits and decimals.
    const int pointPos = exp + 1; // digits before the decimal point
    std::string intDigits, fracDigits;
    if (pointPos <= 0) {
        intDigits = "0";
        fracDigits = std::string(static_cast<std::size_t>(-pointPos), '0') + digits;
    } else if (static_cast<std::size_t>(pointPos) >= digits.size()) {
        intDigits = digits + std::string(pointPos - digits.size(), '0');
    } else {
        intDigits = digits.substr(0, static_cast<std::size_t>(pointPos));
        fracDigits = digits.substr(static_cast<std::size_t>(pointPos));
    }
    fracDigits.resize(std::max<std::size_t>(fracDigits.size(), 3), '0');
    std::string kept = intDigits + fracDigits.substr(0, 2);
    if (fracDigits[2] >= '5') {
        int i = static_cast<int>(kept.size()) - 1;
        while (i >= 0) {
            if (kept[i] == '9') {
                kept[i] = '0';
                --i;
            } else {
                ++kept[i];
                break;
            }
        }
        if (i < 0)
            kept.insert(kept.begin(), '1');
    }
    std::string whole = kept.substr(0, kept.size() - 2);
    const auto nz = whole.find_first_not_of('0');
    whole = nz == std::string::npos ? "0" : whole.substr(nz);
    std::string out = whole + "." + kept.substr(kept.size() - 2);
    if (negative && out != "0.00")
        out.insert(out.begin(), '-');
    return out;
}

std::string RMB(double amount) {
    return Capitals(amount, true);
}

std::string RMB2(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || p != text.data() + text.size())
        throw std::invalid_argument("“" + std::string(text) + "”不是有效的数值");
    return Capitals(v, false);
}

std::string RoundTo(double value, int digit) {
    if (!std::isfinite(value))
        throw std::invalid_argument("数值超出范围");
    if (digit < -20 || digit > 20)
        throw std::invalid_argument("取整位数超出范围");
    // Dividing by an exact power of ten (rather than multiplying by 0.01)
    // gives the double nearest to the decimal result, so the shortest form
    // reads back as that decimal.
    const double factor = std::pow(10.0, std::abs(digit));
    double r;
    if (digit < 0)
        r = std::nearbyint(value * factor) / factor;
    else
        r = std::nearbyint(value / factor) * factor;
    r += 0.0; // no "-0"
    char buf[512];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed);
    std::string s(buf, ec == std::errc() ? end : buf);
    const auto dot = s.find('.');
    if (dot == std::string::npos)
        s += ".00";
    else if (s.size() - dot - 1 == 1)
        s += "0";
    return s;
}

std::string RowKindName(std::string_view code) {
    if (code == "1")
        return "根";
    if (code == "2" || code == "3" || code == "4" || code == "5" || code == "6")
        return "部";
    if (code == "7")
        return "暂";
    if (code == "8")
        return "清";
    if (code == "9")
        return "清费";
    if (code == "10")
        return "定";
    if (code == "11")
        return "定费";
    return {};
}

TGuid NewGuid() {
    // Identities, not secrets: a generator seeded once per thread serves
    // the hundreds of thousands of rows of an import without a system call each.
    static thread_local std::mt19937_64 engine = [] {
        std::random_device rd;
        std::seed_seq seed{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
        return std::mt19937_64(seed);
    }();
    TGuid g;
    for (std::size_t i = 0; i < g.size(); i += 8) {
        const std::uint64_t v = engine();
        for (int k = 0; k < 8; ++k)
            g[i + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
    }
    g[7] = static_cast<std::uint8_t>((g[7] & 0x0F) | 0x40); // version 4 (Data3 high nibble)
    g[8] = static_cast<std::uint8_t>((g[8] & 0x3F) | 0x80); // variant
    return g;
}

bool GuidEqual(const TGuid& a, const TGuid& b) {
    return a == b;
}

void GuidToChars(const TGuid& g, char* out) {
    static constexpr char hex[] = "0123456789ABCDEF";
    // Data1 to Data3 are stored little-endian, the last eight bytes as they come.
    static constexpr int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    out[0] = '{';
    out[37] = '}';
    std::size_t at = 1;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out[at++] = '-';
        out[at++] = hex[g[static_cast<std::size_t>(order[i])] >> 4];
        out[at++] = hex[g[static_cast<std::size_t>(order[i])] & 0x0F];
    }
}

std::string GuidToString(const TGuid& g) {
    std::string out(38, '\0');
    GuidToChars(g, out.data());
    return out;
}

bool StringToGuid(std::string_view text, TGuid& g) {
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, 36);
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return false;
    std::string hex;
    for (char c : text)
        if (c != '-')
            hex.push_back(c);
    if (hex.size() != 32)
        return false;
    std::array<std::uint8_t, 16> raw{};
    for (int i = 0; i < 16; ++i) {
        unsigned v = 0;
        auto [p, ec] = std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, v, 16);
        if (ec != std::errc() || p != hex.data() + 2 * i + 2)
            return false;
        raw[i] = static_cast<std::uint8_t>(v);
    }
    const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int i = 0; i < 16; ++i)
        g[order[i]] = raw[i];
    return true;
}

std::string NewGuidString() {
    return GuidToString(NewGuid());
}

std::string ReverseString(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t end = s.size();
    while (end > 0) {
        std::size_t start = end - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
            --start;
        out.append(s.substr(start, end - start));
        end = start;
    }
    return out;
}

void NewXmlFile(const std::filesystem::path& file) {
    std::error_code ec;
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), ec);
    WriteFileAtomic(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                          "<bus prjversion=\"1\" prjname=\"\" companyname=\"\" prjid=\"\" "
                          "version=\"1.0.0.1\" prjlawer=\"\" prjzjy=\"\" prjtype=\"sl\"> </bus>\r\n");
}

void WriteBusConfTemplate(const std::filesystem::path& folder) {
    WriteFileAtomic(folder / "BusConf.xml",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                    "<bus prjversion=\"1\" prjname=\"\" companyname=\"\" prjid=\"\" "
                    "version=\"1.0.0.1\" prjlawer=\"\" prjzjy=\"\" prjjjgf=\"\">\r\n"
                    "  <files count=\"2\">\r\n"
                    "    <file name=\"\" location=\"\" type=\".QX\" description=\"\"/>\r\n"
                    "    <file name=\"\" location=\"\" type=\".pdf\" description=\"\"/>\r\n"
                    "  </files>\r\n"
                    "  <projectinfo/>\r\n"
                    "</bus>\r\n");
}

bool ParseDouble(std::string_view s, double& v) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && ec == std::errc() && p == s.data() + s.size();
}

std::string NumberText(double v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, ec == std::errc() ? end : buf);
}

std::string FixedNumberText(double v) {
    if (v == 0)
        return "0";
    char buf[400]; // the shortest fixed form of a double stays under 330 characters
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, ec == std::errc() ? end : buf);
}

std::string FloatToStr(double v) {
    if (v == 0 || !std::isfinite(v))
        return v == 0 ? "0" : (std::isnan(v) ? "NAN" : (v > 0 ? "INF" : "-INF"));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14E", v);
    const char* e = std::strchr(buf, 'E');
    const int exponent = std::atoi(e + 1);
    const auto trim = [](std::string s) {
        if (s.find('.') != std::string::npos) {
            while (s.back() == '0')
                s.pop_back();
            if (s.back() == '.')
                s.pop_back();
        }
        return s;
    };
    if (exponent < 15 && exponent >= -5) {
        std::snprintf(buf, sizeof buf, "%.*f", std::max(0, 14 - exponent), v);
        return trim(buf);
    }
    const std::string mantissa = trim(std::string(buf, static_cast<size_t>(e - buf)));
    return mantissa + "E" + std::to_string(exponent);
}

} // namespace kv
