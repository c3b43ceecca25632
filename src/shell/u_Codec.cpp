#include "shell/u_Codec.h"

#include <algorithm>
#include <functional>
#include <vector>
#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace kv {
namespace {

// One converter per direction and thread: iconv descriptors are not
// thread-safe, and opening one per call is slow on large tables.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Converts `in`; at an invalid or unconvertible sequence `onBad(rest,
    // out)` appends what stands for it and returns the bytes to pass over.
    template <typename OnBad> void Convert(std::string_view in, std::string& out, OnBad onBad) {
        out.clear();
        out.reserve(in.size() * 3 / 2 + 4);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char buf[4096];
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        while (srcLeft > 0) {
            char* dst = buf;
            size_t dstLeft = sizeof buf;
            const size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buf, static_cast<std::size_t>(dst - buf));
            if (r != static_cast<size_t>(-1) || errno == E2BIG)
                continue;
            const std::size_t n =
                std::max<std::size_t>(1, std::min<std::size_t>(onBad(std::string_view(src, srcLeft), out), srcLeft));
            src += n;
            srcLeft -= n;
        }
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
        out.append(buf, static_cast<std::size_t>(dst - buf));
    }

private:
    iconv_t cd_;
};

bool IsAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

// Bytes of the UTF-8 sequence at the front of `s` (1 for a stray byte).
std::size_t Utf8SequenceLength(std::string_view s) {
    const unsigned char c = static_cast<unsigned char>(s[0]);
    std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    std::size_t i = 1;
    while (i < len && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        ++i;
    return i;
}

} // namespace

std::string GbkToUtf8(std::string_view gbk) {
    if (IsAscii(gbk))
        return std::string(gbk);
    thread_local Iconv cv("UTF-8", "GBK");
    std::string out;
    // A bad pair skips one byte so that a following ASCII byte survives.
    cv.Convert(gbk, out, [](std::string_view, std::string& o) {
        o += "\xEF\xBF\xBD";
        return std::size_t{1};
    });
    return out;
}

std::string Utf8ToGbk(std::string_view utf8) {
    if (IsAscii(utf8))
        return std::string(utf8);
    thread_local Iconv cv("GBK", "UTF-8");
    std::string out;
    cv.Convert(utf8, out, [](std::string_view rest, std::string& o) {
        o += '?';
        return Utf8SequenceLength(rest);
    });
    return out;
}

std::string Utf8ToGbkWith(std::string_view utf8, const std::function<void(char32_t, std::string&)>& fallback) {
    if (IsAscii(utf8))
        return std::string(utf8);
    thread_local Iconv cv("GBK", "UTF-8");
    std::string out;
    cv.Convert(utf8, out, [&](std::string_view rest, std::string& o) {
        const std::size_t n = Utf8SequenceLength(rest);
        char32_t cp = 0;
        if (IsValidUtf8(rest.substr(0, n))) {
            const unsigned char c = static_cast<unsigned char>(rest[0]);
            cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
            for (std::size_t i = 1; i < n; ++i)
                cp = (cp << 6) | (static_cast<unsigned char>(rest[i]) & 0x3F);
            fallback(cp, o);
        } else {
            o += '?';
        }
        return n;
    });
    return out;
}

namespace {

// Code point of every GBK pair (lead 0x81-0xFE, trail 0x40-0xFE), 0 where
// the pair is not a character. Built once from iconv.
const std::vector<char16_t>& GbkTable() {
    static const std::vector<char16_t> table = [] {
        std::vector<char16_t> t(126 * 191, 0);
        Iconv cv("UTF-16LE", "GBK");
        std::string out;
        for (int lead = 0x81; lead <= 0xFE; ++lead)
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail == 0x7F)
                    continue;
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                bool bad = false;
                cv.Convert(std::string_view(pair, 2), out, [&](std::string_view, std::string&) {
                    bad = true;
                    return std::size_t{2};
                });
                if (!bad && out.size() == 2)
                    t[(lead - 0x81) * 191 + (trail - 0x40)] = static_cast<char16_t>(
                        static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8);
            }
        return t;
    }();
    return table;
}

} // namespace

bool GbkToUtf8Strict(std::string_view gbk, std::string& out, std::size_t& badOffset) {
    const auto& table = GbkTable();
    out.clear();
    out.reserve(gbk.size() + gbk.size() / 2);
    const std::size_t n = gbk.size();
    std::size_t i = 0;
    while (i < n) {
        // Runs of ASCII are copied whole.
        std::size_t j = i;
        while (j < n && static_cast<unsigned char>(gbk[j]) < 0x80)
            ++j;
        out.append(gbk.data() + i, j - i);
        i = j;
        if (i >= n)
            break;
        const unsigned lead = static_cast<unsigned char>(gbk[i]);
        const unsigned trail = i + 1 < n ? static_cast<unsigned char>(gbk[i + 1]) : 0;
        char16_t cp = 0;
        if (lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F)
            cp = table[(lead - 0x81) * 191 + (trail - 0x40)];
        if (cp == 0) {
            badOffset = i;
            return false;
        }
        AppendUtf8(cp, out);
        i += 2;
    }
    return true;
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
    std::size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c == 0x80 || c == 0xFF || i + 1 >= n)
            return false;
        unsigned char t = static_cast<unsigned char>(s[i + 1]);
        if (t < 0x40 || t == 0x7F || t == 0xFF)
            return false;
        i += 2;
    }
    return true;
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
    // Walk whole characters: a lead byte >= 0x81 starts a pair.
    std::size_t i = 0;
    while (i < capacity) {
        unsigned char c = static_cast<unsigned char>(gbk[i]);
        std::size_t len = (c >= 0x81 && c != 0xFF && i + 1 < gbk.size()) ? 2 : 1;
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

} // namespace kv
