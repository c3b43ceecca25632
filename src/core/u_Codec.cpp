#include "core/u_Codec.h"

#include <cstdint>
#include <functional>
#include <iconv.h>
#include <stdexcept>
#include <vector>

namespace kv {
namespace {

constexpr std::size_t kTrails = 0xFF - 0x40; // trail bytes 0x40-0xFE (0x7F unused)

// Code page 936 both ways. Built once from iconv's GB18030, whose two-byte
// pairs are code page 936 (user-defined areas and unassigned pairs in the
// private use area) except where later editions of GB18030 gave a pair a
// standard character; those pairs keep the private-use character that
// Windows and older GB18030 tables use, so that the mapping does not depend
// on the C library's version.
struct TCp936 {
    std::vector<char16_t> decode;      // (lead - 0x81) * kTrails + (trail - 0x40); 0: none
    std::vector<std::uint16_t> encode; // BMP code point -> byte (< 0x100) or pair; 0: none
};

const TCp936& Cp936() {
    static const TCp936 table = [] {
        struct TPinned {
            std::uint16_t code;
            char16_t cp;
        };
        static constexpr TPinned kPinned[] = {
            {0xA2E3, 0xE76C}, // the euro sign is 0x80
            {0xA6D9, 0xE78D}, {0xA6DA, 0xE78E}, {0xA6DB, 0xE78F}, {0xA6DC, 0xE790}, {0xA6DD, 0xE791},
            {0xA6DE, 0xE792}, {0xA6DF, 0xE793}, {0xA6EC, 0xE794}, {0xA6ED, 0xE795}, {0xA6F3, 0xE796},
            {0xA8BC, 0xE7C7}, {0xFE51, 0xE816}, {0xFE52, 0xE817}, {0xFE53, 0xE818}, {0xFE59, 0xE81E},
            {0xFE61, 0xE826}, {0xFE66, 0xE82B}, {0xFE67, 0xE82C}, {0xFE6C, 0xE831}, {0xFE6D, 0xE832},
            {0xFE76, 0xE83B}, {0xFE7E, 0xE843}, {0xFE90, 0xE854}, {0xFE91, 0xE855}, {0xFEA0, 0xE864},
        };
        TCp936 t;
        t.decode.assign(126 * kTrails, 0);
        t.encode.assign(0x10000, 0);
        const iconv_t cd = iconv_open("UTF-32LE", "GB18030");
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv cannot convert GB18030");
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail == 0x7F)
                    continue;
                char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                unsigned char cp[4] = {};
                char* src = pair;
                char* dst = reinterpret_cast<char*>(cp);
                size_t srcLeft = 2, dstLeft = 4;
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || dstLeft != 0)
                    continue;
                const char32_t u = cp[0] | cp[1] << 8 | cp[2] << 16 | static_cast<char32_t>(cp[3]) << 24;
                if (u > 0 && u <= 0xFFFF)
                    t.decode[(lead - 0x81) * kTrails + (trail - 0x40)] = static_cast<char16_t>(u);
            }
        iconv_close(cd);
        for (const TPinned& p : kPinned)
            t.decode[((p.code >> 8) - 0x81) * kTrails + ((p.code & 0xFF) - 0x40)] = p.cp;
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail)
                if (const char16_t u = t.decode[(lead - 0x81) * kTrails + (trail - 0x40)])
                    t.encode[u] = static_cast<std::uint16_t>(lead << 8 | trail);
        t.encode[0x20AC] = 0x80;
        return t;
    }();
    return table;
}

bool IsTrail(unsigned c) {
    return c >= 0x40 && c <= 0xFE && c != 0x7F;
}

// Decodes GBK into `out`. At a byte that starts no character, `onBad(offset)`
// decides: true keeps the byte as U+EF00 + byte, false stops (result false).
template <typename OnBad> bool DecodeGbk(std::string_view gbk, std::string& out, OnBad onBad) {
    const auto& table = Cp936().decode;
    const auto* p = reinterpret_cast<const unsigned char*>(gbk.data());
    const std::size_t n = gbk.size();
    out.clear();
    out.reserve(n + n / 2);
    std::size_t i = 0;
    while (i < n) {
        // Runs of ASCII are copied whole.
        std::size_t j = i;
        while (j < n && p[j] < 0x80)
            ++j;
        out.append(gbk.data() + i, j - i);
        i = j;
        if (i >= n)
            break;
        const unsigned lead = p[i];
        char32_t cp = 0;
        std::size_t len = 1;
        if (lead == 0x80) {
            cp = 0x20AC;
        } else if (lead != 0xFF && i + 1 < n && IsTrail(p[i + 1])) {
            cp = table[(lead - 0x81) * kTrails + (p[i + 1] - 0x40)];
            len = 2;
        }
        if (cp == 0) {
            // Only this byte: what follows it is read on its own, so the
            // characters after a bad byte stay in step.
            if (!onBad(i))
                return false;
            cp = kRawByteBase + lead;
            len = 1;
        }
        if (cp >= 0x800) {
            // Chinese text: three bytes in one append.
            const char utf8[3] = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                                  static_cast<char>(0x80 | (cp & 0x3F))};
            out.append(utf8, 3);
        } else {
            AppendUtf8(cp, out); // Latin, Greek and Cyrillic letters of the symbol rows
        }
        i += len;
    }
    return true;
}

// The code point of the UTF-8 sequence at `s[i]`, advancing `i`; false (and
// `i` past the bad bytes) for a sequence that is not valid UTF-8.
bool NextCodePoint(std::string_view s, std::size_t& i, char32_t& cp) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    std::size_t k = 1;
    while (k < len && i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80)
        ++k;
    const std::string_view seq = s.substr(i, k);
    i += k;
    if (k != len || len == 1 || !IsValidUtf8(seq))
        return false;
    cp = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t m = 1; m < len; ++m)
        cp = (cp << 6) | (static_cast<unsigned char>(seq[m]) & 0x3F);
    return true;
}

// UTF-8 -> GBK; a valid character without a GBK form goes to `noForm`,
// bytes that are not UTF-8 become '?'.
template <typename NoForm> std::string EncodeGbk(std::string_view utf8, NoForm noForm) {
    const auto& table = Cp936().encode;
    std::string out;
    out.reserve(utf8.size());
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t j = i;
        while (j < n && static_cast<unsigned char>(utf8[j]) < 0x80)
            ++j;
        out.append(utf8.data() + i, j - i);
        i = j;
        if (i >= n)
            break;
        char32_t cp = 0;
        const auto* p = reinterpret_cast<const unsigned char*>(utf8.data()) + i;
        if (i + 2 < n && (p[0] & 0xF0) == 0xE0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80 &&
            (cp = (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu)) >= 0x800 &&
            (cp < 0xD800 || cp > 0xDFFF)) {
            i += 3; // Chinese text
        } else if (!NextCodePoint(utf8, i, cp)) {
            out += '?';
            continue;
        }
        if (cp > kRawByteBase + 0x80 && cp <= kRawByteBase + 0xFF) {
            out += static_cast<char>(cp - kRawByteBase);
        } else if (const std::uint16_t code = cp <= 0xFFFF ? table[cp] : 0; code >= 0x100) {
            out += static_cast<char>(code >> 8);
            out += static_cast<char>(code & 0xFF);
        } else if (code != 0) {
            out += static_cast<char>(code);
        } else {
            noForm(cp, out);
        }
    }
    return out;
}

} // namespace

std::string GbkToUtf8(std::string_view gbk) {
    std::string out;
    DecodeGbk(gbk, out, [](std::size_t) { return true; });
    return out;
}

std::string Utf8ToGbk(std::string_view utf8) {
    return EncodeGbk(utf8, [](char32_t, std::string& o) { o += '?'; });
}

std::string Utf8ToGbkWith(std::string_view utf8, const std::function<void(char32_t, std::string&)>& fallback) {
    return EncodeGbk(utf8, fallback);
}

bool GbkToUtf8Strict(std::string_view gbk, std::string& out, std::size_t& badOffset) {
    return DecodeGbk(gbk, out, [&](std::size_t at) {
        badOffset = at;
        return false;
    });
}

bool IsValidUtf8(std::string_view s) {
    std::size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        char32_t cp;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        for (std::size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

bool IsValidGbk(std::string_view s) {
    std::string out;
    return DecodeGbk(s, out, [](std::size_t) { return false; });
}

std::string DecodeText(std::string_view bytes) {
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return std::string(bytes.substr(3));
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    return GbkToUtf8(bytes);
}

std::string_view CutGbk(std::string_view gbk, std::size_t capacity) {
    if (gbk.size() <= capacity)
        return gbk;
    // Walk whole characters as the decoder reads them.
    std::size_t i = 0;
    while (i < capacity) {
        const unsigned c = static_cast<unsigned char>(gbk[i]);
        const std::size_t len =
            (c >= 0x81 && c != 0xFF && i + 1 < gbk.size() && IsTrail(static_cast<unsigned char>(gbk[i + 1]))) ? 2 : 1;
        if (i + len > capacity)
            break;
        i += len;
    }
    return gbk.substr(0, i);
}

std::string Utf8ToGbkCut(std::string_view utf8, std::size_t capacity) {
    return std::string(CutGbk(Utf8ToGbk(utf8), capacity));
}

void AppendUtf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}


bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::string_view TrimBlanks(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

std::string UpperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string LowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace kv
