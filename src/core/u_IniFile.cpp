#include "core/u_IniFile.h"

#include "core/u_Codec.h"
#include "core/u_FileUtil.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace kv {
namespace {

constexpr std::string_view kBlank = " \t\r\n";

std::string_view Trim(std::string_view s) {
    return TrimBlanks(s);
}

std::string_view TrimRight(std::string_view s) {
    auto e = s.find_last_not_of(kBlank);
    return e == std::string_view::npos ? std::string_view{} : s.substr(0, e + 1);
}

std::string Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

} // namespace

bool ParseProfileInt(std::string_view text, int& value) {
    std::string_view s = Trim(text);
    bool neg = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        neg = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (!s.empty() && s[0] == '$') {
        base = 16;
        s.remove_prefix(1);
    } else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty())
        return false;
    std::int64_t v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * base + d;
        if (v > 0xFFFFFFFFLL)
            return false;
    }
    if (neg)
        v = -v;
    if (base == 16 && !neg && v > std::numeric_limits<int>::max())
        v = static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); // "$FFFFFFFF" is -1
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(v);
    return true;
}

TIniFile TIniFile::Load(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return {};
    try {
        return Parse(ReadFileBytes(file, 64u * 1024 * 1024));
    } catch (const EFileError&) {
        return {};
    }
}

TIniFile TIniFile::Parse(std::string_view bytes) {
    TIniFile ini;
    std::string text = DecodeText(bytes);
    ini.sections_.push_back(Section{});
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string_view raw(text.data() + pos, (nl == std::string::npos ? text.size() : nl) - pos);
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        if (nl == std::string::npos && raw.empty())
            break;
        std::string_view t = Trim(raw);
        if (!t.empty() && t.front() == '[') {
            auto close = t.find(']');
            Section s;
            s.name = std::string(Trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos
                                                                                   : close - 1)));
            s.hasHeader = true;
            ini.sections_.push_back(std::move(s));
        } else {
            Line line;
            line.text = std::string(raw);
            auto eq = raw.find('=');
            if (!t.empty() && t.front() != ';' && eq != std::string_view::npos) {
                line.isKey = true;
                line.key = std::string(TrimRight(raw.substr(0, eq)));
                line.value = Unquote(Trim(raw.substr(eq + 1)));
            }
            ini.sections_.back().lines.push_back(std::move(line));
        }
        if (nl == std::string::npos)
            break;
        pos = nl + 1;
    }
    return ini;
}

std::string TIniFile::ToText() const {
    std::string out;
    for (const auto& s : sections_) {
        if (s.hasHeader)
            out += "[" + s.name + "]\r\n";
        for (const auto& l : s.lines) {
            out += l.text;
            out += "\r\n";
        }
    }
    return out;
}

void TIniFile::Save(const std::filesystem::path& file) const {
    WriteFileAtomic(file, Utf8ToGbk(ToText()));
}

const TIniFile::Section* TIniFile::FindSection(std::string_view name) const {
    for (const auto& s : sections_)
        if (s.hasHeader && EqualsNoCase(s.name, name))
            return &s;
    return nullptr;
}

TIniFile::Section* TIniFile::FindSection(std::string_view name) {
    return const_cast<Section*>(static_cast<const TIniFile*>(this)->FindSection(name));
}

const TIniFile::Line* TIniFile::FindKey(const Section& s, std::string_view key) {
    for (const auto& l : s.lines)
        if (l.isKey && EqualsNoCase(l.key, key))
            return &l;
    return nullptr;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view def) const {
    if (const Section* s = FindSection(section))
        if (const Line* l = FindKey(*s, key))
            return l->value;
    return std::string(def);
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
    int v;
    return ParseProfileInt(ReadString(section, key), v) ? v : def;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    // Text that would read back as other lines, keys or sections is refused.
    auto hasBreak = [](std::string_view t) { return t.find_first_of("\r\n") != std::string_view::npos; };
    const std::string_view k = Trim(key);
    if (k.empty() || hasBreak(key) || key.find('=') != std::string_view::npos || k.front() == ';' ||
        k.front() == '[')
        throw std::invalid_argument("INI 键名无效：" + std::string(key));
    if (Trim(section).empty() || hasBreak(section) || section.find(']') != std::string_view::npos)
        throw std::invalid_argument("INI 节名无效：" + std::string(section));
    if (hasBreak(value))
        throw std::invalid_argument("INI 值不能包含换行：" + std::string(key));
    Section* s = FindSection(section);
    if (!s) {
        if (sections_.empty())
            sections_.push_back(Section{});
        auto& last = sections_.back();
        if (!last.lines.empty() && !Trim(last.lines.back().text).empty())
            last.lines.push_back(Line{});
        Section ns;
        ns.name = std::string(section);
        ns.hasHeader = true;
        sections_.push_back(std::move(ns));
        s = &sections_.back();
    }
    std::string text = std::string(key) + "=" + std::string(value);
    if (auto* l = const_cast<Line*>(FindKey(*s, key))) {
        l->value = std::string(value);
        l->text = l->key + "=" + std::string(value);
        return;
    }
    // New keys go after the last non-blank line of the section.
    std::size_t at = s->lines.size();
    while (at > 0 && Trim(s->lines[at - 1].text).empty())
        --at;
    Line l;
    l.isKey = true;
    l.key = std::string(key);
    l.value = std::string(value);
    l.text = std::move(text);
    s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(l));
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::SectionExists(std::string_view section) const {
    return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
    const Section* s = FindSection(section);
    return s && FindKey(*s, key);
}

std::vector<std::string> TIniFile::Sections() const {
    std::vector<std::string> out;
    for (const auto& s : sections_) {
        if (!s.hasHeader)
            continue;
        bool seen = false;
        for (const auto& o : out)
            seen = seen || EqualsNoCase(o, s.name);
        if (!seen)
            out.push_back(s.name);
    }
    return out;
}

std::vector<std::string> TIniFile::Keys(std::string_view section) const {
    std::vector<std::string> out;
    if (const Section* s = FindSection(section))
        for (const auto& l : s->lines)
            if (l.isKey && FindKey(*s, l.key) == &l)
                out.push_back(l.key);
    return out;
}

void TIniFile::EraseSection(std::string_view section) {
    std::erase_if(sections_, [&](const Section& s) { return s.hasHeader && EqualsNoCase(s.name, section); });
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
    if (Section* s = FindSection(section)) {
        auto it = std::find_if(s->lines.begin(), s->lines.end(),
                               [&](const Line& l) { return l.isKey && EqualsNoCase(l.key, key); });
        if (it != s->lines.end())
            s->lines.erase(it);
    }
}

} // namespace kv
