// RTF: the reader and the writer of one format, kept together so that what
// the writer emits is exactly what the reader takes.
#include "core/u_Rtf.h"

#include "core/u_Codec.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace kv {
namespace {

// A character format while reading: font and colour as table indexes,
// resolved when text is emitted.
struct TReadFormat {
    bool bold = false, italic = false, underline = false;
    int halfPoints = 0;
    int color = 0; // 0: automatic
    int font = -1;
};

struct TGroupState {
    TReadFormat format;
    char align = 'l';
    bool skip = false;
    int ucSkip = 1;
    enum { Text, FontTable, ColorTable } destination = Text;
};

struct TFontEntry {
    std::string name;
    int charset = 0;
};

bool IsSkippedDestination(std::string_view word) {
    static const char* const kSkipped[] = {"info",      "stylesheet", "header",   "footer",  "headerl",
                                           "headerr",   "footerl",    "footerr",  "headerf", "footerf",
                                           "object",    "fldinst",    "themedata", "datastore", "listtable",
                                           "listoverridetable", "rsidtbl", "generator", "xmlnstbl", "latentstyles",
                                           "colorschememapping", "pgdsctbl", "filetbl", "nonshppict", "footnote",
                                           "annotation", "bkmkstart", "bkmkend", "revtbl", "mmathPr"};
    for (const char* s : kSkipped)
        if (word == s)
            return true;
    return false;
}

class TRtfReader {
public:
    explicit TRtfReader(std::string_view rtf) : s_(rtf) {}

    TRtfDocument Read() {
        Parse();
        FlushBytes();
        // The paragraph opened by the last \par holds nothing.
        if (!doc_.paragraphs.empty() && doc_.paragraphs.back().runs.empty() && doc_.paragraphs.size() > 1)
            doc_.paragraphs.pop_back();
        return std::move(doc_);
    }

private:
    TGroupState& State() { return stack_.back(); }

    bool Gbk() const {
        const auto f = fonts_.find(stack_.back().format.font);
        if (f != fonts_.end() && f->second.charset != 0 && f->second.charset != 1)
            return f->second.charset == 134 || f->second.charset == 136;
        return codePage_ == 936;
    }

    TRtfCharFormat Resolve(const TReadFormat& f) const {
        TRtfCharFormat r;
        r.bold = f.bold, r.italic = f.italic, r.underline = f.underline, r.halfPoints = f.halfPoints;
        if (f.color > 0 && static_cast<size_t>(f.color) < colors_.size())
            r.rgb = colors_[static_cast<size_t>(f.color)];
        if (const auto it = fonts_.find(f.font); it != fonts_.end())
            r.font = it->second.name;
        return r;
    }

    // Bytes given as \'hh wait here until the text goes on, so that the two
    // bytes of a GBK character decode together.
    void FlushBytes() {
        if (bytes_.empty())
            return;
        std::string text;
        if (bytesGbk_) {
            text = GbkToUtf8(bytes_);
        } else {
            for (unsigned char c : bytes_)
                AppendUtf8(c, text); // Latin-1 for the western code pages
        }
        bytes_.clear();
        Emit(text);
    }

    void Byte(char c) {
        if (State().skip)
            return;
        if (State().destination == TGroupState::FontTable) {
            fontName_ += c; // a name in GBK; decoded when the entry ends
            return;
        }
        bytesGbk_ = Gbk();
        bytes_ += c;
    }

    void Emit(const std::string& text) {
        TGroupState& g = State();
        if (g.skip || text.empty())
            return;
        if (g.destination == TGroupState::FontTable) {
            fontName_ += Utf8ToGbk(text);
            return;
        }
        if (g.destination == TGroupState::ColorTable)
            return;
        if (doc_.paragraphs.empty())
            doc_.paragraphs.emplace_back();
        TRtfParagraph& p = doc_.paragraphs.back();
        if (p.runs.empty())
            p.align = g.align;
        TRtfCharFormat f = Resolve(g.format);
        if (p.runs.empty() || !(p.runs.back().format == f))
            p.runs.push_back({std::move(f), {}});
        p.runs.back().text += text;
    }

    void Char(char c) {
        FlushBytes();
        TGroupState& g = State();
        if (g.destination == TGroupState::FontTable && c == ';') {
            std::string name = GbkToUtf8(fontName_);
            while (!name.empty() && name.back() == ' ')
                name.pop_back();
            fonts_[fontIndex_] = {std::move(name), fontCharset_};
            fontName_.clear();
            return;
        }
        if (g.destination == TGroupState::ColorTable) {
            if (c == ';') {
                colors_.push_back(colors_.empty() && !colorSet_
                                      ? 0u
                                      : static_cast<std::uint32_t>(((red_ & 255) << 16) | ((green_ & 255) << 8) |
                                                                   (blue_ & 255)));
                red_ = green_ = blue_ = 0;
                colorSet_ = false;
            }
            return;
        }
        Emit(std::string(1, c));
    }

    void NewParagraph() {
        if (State().skip || State().destination != TGroupState::Text)
            return;
        if (doc_.paragraphs.empty())
            doc_.paragraphs.emplace_back();
        if (doc_.paragraphs.back().runs.empty())
            doc_.paragraphs.back().align = State().align;
        doc_.paragraphs.emplace_back();
    }

    void Control(std::string_view word, bool hasParam, int param) {
        TGroupState& g = State();
        if (word != "'")
            FlushBytes();
        if (word == "*") {
            ignorable_ = true;
        } else if (word == "fonttbl") {
            g.destination = TGroupState::FontTable;
        } else if (word == "colortbl") {
            g.destination = TGroupState::ColorTable;
        } else if (word == "pict") {
            if (!g.skip)
                ++doc_.skippedPictures;
            g.skip = true;
        } else if (word == "shppict") {
            // holds the picture of a shape: counted by its \pict
        } else if (IsSkippedDestination(word)) {
            g.skip = true;
        } else if (word == "ansicpg") {
            codePage_ = param;
        } else if (word == "f") {
            if (g.destination == TGroupState::FontTable)
                fontIndex_ = param, fontCharset_ = 0, fontName_.clear();
            else
                g.format.font = param;
        } else if (word == "fcharset") {
            fontCharset_ = param;
        } else if (word == "red") {
            red_ = param, colorSet_ = true;
        } else if (word == "green") {
            green_ = param, colorSet_ = true;
        } else if (word == "blue") {
            blue_ = param, colorSet_ = true;
        } else if (word == "par" || word == "row") {
            NewParagraph();
        } else if (word == "line") {
            Emit("\n");
        } else if (word == "tab" || word == "cell") {
            Emit("\t");
        } else if (word == "b") {
            g.format.bold = !hasParam || param != 0;
        } else if (word == "i") {
            g.format.italic = !hasParam || param != 0;
        } else if (word == "ul") {
            g.format.underline = !hasParam || param != 0;
        } else if (word == "ulnone") {
            g.format.underline = false;
        } else if (word == "fs") {
            g.format.halfPoints = param;
        } else if (word == "cf") {
            g.format.color = param;
        } else if (word == "plain") {
            const int font = g.format.font;
            g.format = {};
            g.format.font = font;
        } else if (word == "pard") {
            g.align = 'l';
        } else if (word == "ql" || word == "qc" || word == "qr" || word == "qj") {
            g.align = word[1];
            if (!doc_.paragraphs.empty() && doc_.paragraphs.back().runs.empty())
                doc_.paragraphs.back().align = g.align;
        } else if (word == "uc") {
            g.ucSkip = param;
        } else if (word == "u") {
            const char32_t unit = static_cast<char32_t>(param < 0 ? param + 65536 : param);
            std::string text;
            if (unit >= 0xD800 && unit < 0xDC00) {
                highSurrogate_ = unit; // the low half follows as the next \u
            } else if (unit >= 0xDC00 && unit < 0xE000 && highSurrogate_) {
                AppendUtf8(0x10000 + ((highSurrogate_ - 0xD800) << 10) + (unit - 0xDC00), text);
                highSurrogate_ = 0;
            } else {
                AppendUtf8(unit, text);
            }
            Emit(text);
            pendingSkip_ = g.ucSkip;
        } else if (word == "emdash") {
            Emit("—");
        } else if (word == "endash") {
            Emit("–");
        } else if (word == "lquote") {
            Emit("‘");
        } else if (word == "rquote") {
            Emit("’");
        } else if (word == "ldblquote") {
            Emit("“");
        } else if (word == "rdblquote") {
            Emit("”");
        } else if (word == "bullet") {
            Emit("•");
        } else if (ignorable_) {
            g.skip = true; // an unknown destination marked \*
        }
        if (word != "*")
            ignorable_ = false;
    }

    static bool Letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

    void Parse() {
        stack_.emplace_back();
        size_t i = 0;
        while (i < s_.size()) {
            const char c = s_[i];
            if (pendingSkip_ > 0 && c != '{' && c != '}') {
                // The stand-in for readers without Unicode after \u: a
                // character, one \'hh or one control word.
                --pendingSkip_;
                if (c == '\\' && i + 1 < s_.size() && s_[i + 1] == '\'') {
                    i += 4;
                } else if (c == '\\' && i + 1 < s_.size() && Letter(s_[i + 1])) {
                    ++i;
                    while (i < s_.size() && Letter(s_[i]))
                        ++i;
                    while (i < s_.size() && (s_[i] == '-' || std::isdigit(static_cast<unsigned char>(s_[i]))))
                        ++i;
                    if (i < s_.size() && s_[i] == ' ')
                        ++i;
                } else if (c == '\r' || c == '\n') {
                    ++pendingSkip_; // line ends are no characters
                    ++i;
                } else {
                    ++i;
                }
                continue;
            }
            if (c == '{') {
                FlushBytes();
                stack_.push_back(stack_.back());
                ++i;
            } else if (c == '}') {
                FlushBytes();
                pendingSkip_ = 0;
                if (stack_.size() > 1)
                    stack_.pop_back();
                ++i;
            } else if (c == '\\') {
                ++i;
                if (i >= s_.size())
                    break;
                const char n = s_[i];
                if (n == '\'') {
                    if (i + 2 < s_.size()) {
                        const std::string hex(s_.substr(i + 1, 2));
                        Byte(static_cast<char>(std::strtol(hex.c_str(), nullptr, 16)));
                    }
                    i += 3;
                } else if (n == '\\' || n == '{' || n == '}') {
                    Char(n);
                    ++i;
                } else if (n == '~') {
                    Emit("\u00A0");
                    ++i;
                } else if (n == '_') {
                    Emit("-");
                    ++i;
                } else if (n == '-') {
                    ++i; // an optional hyphen
                } else if (n == '*') {
                    Control("*", false, 0);
                    ++i;
                } else if (n == '\r' || n == '\n') {
                    NewParagraph();
                    ++i;
                } else if (Letter(n)) {
                    const size_t start = i;
                    while (i < s_.size() && Letter(s_[i]))
                        ++i;
                    const std::string_view word = s_.substr(start, i - start);
                    bool hasParam = false;
                    int param = 0;
                    const size_t numStart = i;
                    if (i < s_.size() && (s_[i] == '-' || std::isdigit(static_cast<unsigned char>(s_[i])))) {
                        ++i;
                        while (i < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i])))
                            ++i;
                        hasParam = true;
                        param = std::atoi(std::string(s_.substr(numStart, i - numStart)).c_str());
                    }
                    if (i < s_.size() && s_[i] == ' ')
                        ++i; // the delimiter belongs to the control word
                    Control(word, hasParam, param);
                } else {
                    ++i; // an unknown control symbol
                }
            } else if (c == '\r' || c == '\n') {
                ++i;
            } else {
                if (static_cast<unsigned char>(c) >= 0x80)
                    Byte(c);
                else
                    Char(c);
                ++i;
            }
        }
    }

    std::string_view s_;
    TRtfDocument doc_;
    std::vector<TGroupState> stack_;
    std::map<int, TFontEntry> fonts_;
    std::vector<std::uint32_t> colors_;
    std::string bytes_;
    bool bytesGbk_ = false;
    std::string fontName_;
    int fontIndex_ = 0, fontCharset_ = 0;
    int red_ = 0, green_ = 0, blue_ = 0;
    bool colorSet_ = false;
    int codePage_ = 936; // Chinese Windows when the file does not say
    int pendingSkip_ = 0;
    char32_t highSurrogate_ = 0;
    bool ignorable_ = false;
};

// Decodes one UTF-8 character at `i` (advancing it); U+FFFD for a bad byte.
char32_t NextCodePoint(std::string_view s, size_t& i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t cp = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : extra == 1 ? c & 0x1F : c;
    ++i;
    if (c >= 0x80 && extra == 0)
        return 0xFFFD;
    for (; extra > 0; --extra, ++i) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    }
    return cp;
}

// GBK bytes of one character; empty when GBK has no form for it.
std::string GbkOf(char32_t cp) {
    std::string utf8;
    AppendUtf8(cp, utf8);
    bool missing = false;
    std::string gbk = Utf8ToGbkWith(utf8, [&missing](char32_t, std::string&) { missing = true; });
    return missing ? std::string() : gbk;
}

void AppendHexByte(unsigned char b, std::string& out) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\'%02x", b);
    out += buf;
}

// Text of a run in ASCII: controls escaped, the rest as \uN with GBK bytes
// (\uc says how many) for readers without Unicode.
void AppendText(std::string_view text, int& uc, std::string& out) {
    size_t i = 0;
    while (i < text.size()) {
        const char32_t cp = NextCodePoint(text, i);
        if (cp == '\\' || cp == '{' || cp == '}') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp == '\n') {
            out += "\\line ";
        } else if (cp == '\t') {
            out += "\\tab ";
        } else if (cp == '\r') {
            // line ends come as "\n"
        } else if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else {
            const std::string gbk = GbkOf(cp);
            const int need = gbk.empty() ? 1 : static_cast<int>(gbk.size());
            if (need != uc) {
                out += "\\uc" + std::to_string(need) + ' ';
                uc = need;
            }
            auto unit = [&out](char32_t u) {
                out += "\\u" + std::to_string(u >= 0x8000 ? static_cast<int>(u) - 65536 : static_cast<int>(u));
            };
            if (cp > 0xFFFF) {
                // Two \u for the two halves; the stand-in follows the second.
                unit(0xD800 + ((cp - 0x10000) >> 10));
                out += '?';
                unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                unit(cp);
            }
            if (gbk.empty()) {
                out += '?';
            } else {
                for (unsigned char b : gbk)
                    AppendHexByte(b, out);
            }
        }
    }
}

} // namespace

std::string TRtfDocument::PlainText() const {
    std::string out;
    for (size_t p = 0; p < paragraphs.size(); ++p) {
        if (p > 0)
            out += '\n';
        for (const TRtfRun& r : paragraphs[p].runs)
            out += r.text;
    }
    return out;
}

bool IsRtf(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    return TrimBlanks(text).starts_with("{\\rtf");
}

bool LooksLikeHtml(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    const std::string head = LowerAscii(TrimBlanks(text).substr(0, 512));
    if (!head.starts_with("<"))
        return false;
    for (const char* tag : {"<!doctype html", "<html", "<body", "<p", "<div", "<span", "<meta", "<head"})
        if (head.find(tag) != std::string::npos)
            return true;
    return false;
}

namespace {

// The text of an HTML document: the body without its tags, paragraphs and
// line breaks as "\n", the common entities decoded.
std::string HtmlText(std::string_view html) {
    const std::string lower = LowerAscii(html);
    size_t i = 0;
    if (const size_t body = lower.find("<body"); body != std::string::npos)
        i = body;
    std::string out;
    bool paragraphOpen = false;
    while (i < html.size()) {
        if (html[i] == '<') {
            const size_t end = html.find('>', i);
            if (end == std::string::npos)
                break;
            std::string tag = lower.substr(i + 1, end - i - 1);
            const size_t space = tag.find_first_of(" \t\r\n/");
            const bool closing = !tag.empty() && tag[0] == '/';
            std::string name = closing ? tag.substr(1) : tag.substr(0, space);
            name = name.substr(0, name.find_first_of(" \t\r\n/"));
            if (name == "br") {
                out += '\n';
            } else if (name == "p" || name == "div" || name == "li" || name == "tr") {
                if (!closing && paragraphOpen)
                    out += '\n';
                paragraphOpen = true;
            } else if (name == "style" || name == "script" || name == "head") {
                if (!closing) {
                    const size_t close = lower.find("</" + name, end);
                    i = close == std::string::npos ? html.size() : close;
                    continue;
                }
            }
            i = end + 1;
        } else if (html[i] == '&') {
            const size_t end = html.find(';', i);
            const std::string entity = end == std::string::npos || end - i > 10 ? "" : lower.substr(i + 1, end - i - 1);
            if (entity == "amp") out += '&';
            else if (entity == "lt") out += '<';
            else if (entity == "gt") out += '>';
            else if (entity == "quot") out += '"';
            else if (entity == "nbsp") out += "\u00A0";
            else if (entity.size() > 1 && entity[0] == '#') {
                const bool hex = entity[1] == 'x';
                AppendUtf8(static_cast<char32_t>(std::strtoul(entity.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10)), out);
            } else {
                out += '&';
                ++i;
                continue;
            }
            i = end + 1;
        } else if (html[i] == '\r' || html[i] == '\n') {
            ++i; // line ends in HTML are blanks between tags
        } else {
            out += html[i++];
        }
    }
    return out;
}

} // namespace

std::string NotesText(std::string_view stored) {
    if (IsRtf(stored))
        return ReadRtf(stored).PlainText();
    if (LooksLikeHtml(stored))
        return HtmlText(DecodeText(stored));
    return DecodeText(stored);
}

TRtfDocument ReadRtf(std::string_view rtf) {
    return TRtfReader(rtf).Read();
}

std::string WriteRtf(const TRtfDocument& doc) {
    // Tables of the fonts and colours the runs use, in order of use.
    std::vector<std::string> fonts = {"宋体"};
    std::vector<std::uint32_t> colors;
    for (const TRtfParagraph& p : doc.paragraphs)
        for (const TRtfRun& r : p.runs) {
            if (!r.format.font.empty() && std::find(fonts.begin(), fonts.end(), r.format.font) == fonts.end())
                fonts.push_back(r.format.font);
            if (r.format.rgb && std::find(colors.begin(), colors.end(), *r.format.rgb) == colors.end())
                colors.push_back(*r.format.rgb);
        }
    std::string out = "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl";
    for (size_t f = 0; f < fonts.size(); ++f) {
        out += "{\\f" + std::to_string(f) + "\\fnil\\fcharset134 ";
        // Font names in GBK bytes, as readers of the font table expect.
        for (unsigned char b : Utf8ToGbk(fonts[f])) {
            if (b >= 0x80)
                AppendHexByte(b, out);
            else if (b == '\\' || b == '{' || b == '}' || b == ';')
                out += '?';
            else
                out += static_cast<char>(b);
        }
        out += ";}";
    }
    out += "}\r\n";
    if (!colors.empty()) {
        out += "{\\colortbl ;";
        for (std::uint32_t c : colors)
            out += "\\red" + std::to_string((c >> 16) & 255) + "\\green" + std::to_string((c >> 8) & 255) + "\\blue" +
                   std::to_string(c & 255) + ";";
        out += "}\r\n";
    }
    out += "\\viewkind4\\uc1";
    int uc = 1;
    for (size_t p = 0; p < doc.paragraphs.size(); ++p) {
        const TRtfParagraph& para = doc.paragraphs[p];
        out += "\\pard";
        if (para.align == 'c' || para.align == 'r' || para.align == 'j')
            out += std::string("\\q") + para.align;
        out += ' ';
        for (const TRtfRun& r : para.runs) {
            const auto font = std::find(fonts.begin(), fonts.end(), r.format.font);
            out += '{';
            if (!r.format.font.empty())
                out += "\\f" + std::to_string(font - fonts.begin());
            if (r.format.halfPoints > 0)
                out += "\\fs" + std::to_string(r.format.halfPoints);
            if (r.format.bold)
                out += "\\b";
            if (r.format.italic)
                out += "\\i";
            if (r.format.underline)
                out += "\\ul";
            if (r.format.rgb)
                out += "\\cf" + std::to_string(std::find(colors.begin(), colors.end(), *r.format.rgb) - colors.begin() + 1);
            if (out.back() != '{')
                out += ' '; // ends the last control word
            int groupUc = uc; // \uc set inside the run's group ends with it
            AppendText(r.text, groupUc, out);
            out += '}';
        }
        if (p + 1 < doc.paragraphs.size())
            out += "\\par\r\n";
    }
    out += "}\r\n";
    return out;
}

} // namespace kv
