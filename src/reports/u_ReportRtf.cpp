#include "reports/u_ReportRtf.h"

#include "reports/u_ReportEngine.h"
#include "shell/u_Codec.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace kv {
namespace {

struct TCharFormat {
    bool bold = false, italic = false, underline = false;
    int halfPoints = 0; // \fs; 0: the object's size
    int color = 0;      // index into the colour table; 0 the default
    int font = -1;
    bool operator==(const TCharFormat&) const = default;
};

// What a group carries: the character and paragraph formats and whether
// its text is left out.
struct TGroupState {
    TCharFormat format;
    char align = 'l';
    bool skip = false;
    int ucSkip = 1;
    enum { Text, FontTable, ColorTable } destination = Text;
};

struct TRun {
    TCharFormat format;
    std::string text; // UTF-8
};

struct TParagraph {
    char align = 'l';
    std::vector<TRun> runs;
};

struct TFontEntry {
    std::string name;
    int charset = 0;
};

std::string HtmlEscape(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\t': out += "&emsp;"; break;
        case '\n': out += "<br/>"; break;
        default: out += c;
        }
    }
    return out;
}

bool IsSkippedDestination(std::string_view word) {
    static const char* const kSkipped[] = {"pict",     "info",      "stylesheet", "header",   "footer",  "headerl",
                                           "headerr",  "footerl",   "footerr",    "object",   "fldinst", "themedata",
                                           "datastore", "listtable", "listoverridetable", "rsidtbl", "generator",
                                           "xmlnstbl", "latentstyles", "colorschememapping", "pgdsctbl", "filetbl"};
    for (const char* s : kSkipped)
        if (word == s)
            return true;
    return false;
}

class TRtfReader {
public:
    explicit TRtfReader(std::string_view rtf) : s_(rtf) {}

    std::string Html() {
        Parse();
        FlushBytes();
        while (!paragraphs_.empty() && paragraphs_.back().runs.empty())
            paragraphs_.pop_back();
        std::string html;
        for (const TParagraph& p : paragraphs_) {
            html += "<p style=\"margin:0;text-align:";
            html += p.align == 'c' ? "center" : p.align == 'r' ? "right" : p.align == 'j' ? "justify" : "left";
            html += "\">";
            for (const TRun& r : p.runs)
                html += Span(r);
            html += "</p>";
        }
        return html;
    }

private:
    std::string Span(const TRun& r) const {
        std::string style;
        if (r.format.bold)
            style += "font-weight:bold;";
        if (r.format.italic)
            style += "font-style:italic;";
        if (r.format.underline)
            style += "text-decoration:underline;";
        if (r.format.halfPoints > 0) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "font-size:%gpt;", r.format.halfPoints / 2.0);
            style += buf;
        }
        if (r.format.color > 0 && static_cast<size_t>(r.format.color) < colors_.size())
            style += "color:" + colors_[static_cast<size_t>(r.format.color)] + ";";
        if (const auto f = fonts_.find(r.format.font); f != fonts_.end() && !f->second.name.empty())
            style += "font-family:'" + MapReportFont(f->second.name) + "';";
        if (style.empty())
            return HtmlEscape(r.text);
        return "<span style=\"" + style + "\">" + HtmlEscape(r.text) + "</span>";
    }

    TGroupState& State() { return stack_.back(); }

    bool Gbk() const {
        const auto f = fonts_.find(stack_.back().format.font);
        if (f != fonts_.end() && f->second.charset != 0 && f->second.charset != 1)
            return f->second.charset == 134 || f->second.charset == 136;
        return codePage_ == 936;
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
            fontName_ += text;
            return;
        }
        if (g.destination == TGroupState::ColorTable)
            return;
        if (paragraphs_.empty())
            paragraphs_.emplace_back();
        TParagraph& p = paragraphs_.back();
        if (p.runs.empty())
            p.align = g.align;
        if (p.runs.empty() || !(p.runs.back().format == g.format))
            p.runs.push_back({g.format, {}});
        p.runs.back().text += text;
    }

    void Char(char c) {
        FlushBytes();
        TGroupState& g = State();
        if (g.destination == TGroupState::FontTable && c == ';') {
            fonts_[fontIndex_] = {GbkToUtf8(fontName_), fontCharset_};
            fontName_.clear();
            return;
        }
        if (g.destination == TGroupState::ColorTable) {
            if (c == ';') {
                char buf[16];
                std::snprintf(buf, sizeof buf, "#%02x%02x%02x", red_ & 255, green_ & 255, blue_ & 255);
                colors_.push_back(colors_.empty() && !colorSet_ ? "" : buf);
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
        if (paragraphs_.empty())
            paragraphs_.emplace_back();
        paragraphs_.back().align = paragraphs_.back().runs.empty() ? State().align : paragraphs_.back().align;
        paragraphs_.emplace_back();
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
        } else if (IsSkippedDestination(word)) {
            g.skip = true;
        } else if (word == "ansicpg") {
            codePage_ = param;
        } else if (word == "f") {
            if (g.destination == TGroupState::FontTable)
                fontIndex_ = param, fontCharset_ = 0;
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
        } else if (word == "par") {
            NewParagraph();
        } else if (word == "line") {
            Emit("\n");
        } else if (word == "tab") {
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
            if (!paragraphs_.empty() && paragraphs_.back().runs.empty())
                paragraphs_.back().align = g.align;
        } else if (word == "uc") {
            g.ucSkip = param;
        } else if (word == "u") {
            std::string text;
            AppendUtf8(static_cast<char32_t>(param < 0 ? param + 65536 : param), text);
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

    void Parse() {
        stack_.emplace_back();
        size_t i = 0;
        while (i < s_.size()) {
            const char c = s_[i];
            if (pendingSkip_ > 0 && c != '{' && c != '}') {
                // The plain-text stand-in after \u: a character or one \'hh.
                --pendingSkip_;
                if (c == '\\' && i + 1 < s_.size() && s_[i + 1] == '\'')
                    i += 4;
                else
                    ++i;
                continue;
            }
            if (c == '{') {
                FlushBytes();
                stack_.push_back(stack_.back());
                ++i;
            } else if (c == '}') {
                FlushBytes();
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
                } else if ((n >= 'a' && n <= 'z') || (n >= 'A' && n <= 'Z')) {
                    const size_t start = i;
                    while (i < s_.size() && ((s_[i] >= 'a' && s_[i] <= 'z') || (s_[i] >= 'A' && s_[i] <= 'Z')))
                        ++i;
                    const std::string_view word = s_.substr(start, i - start);
                    bool hasParam = false;
                    int param = 0;
                    const size_t numStart = i;
                    if (i < s_.size() && (s_[i] == '-' || (s_[i] >= '0' && s_[i] <= '9'))) {
                        ++i;
                        while (i < s_.size() && s_[i] >= '0' && s_[i] <= '9')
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
    std::vector<TGroupState> stack_;
    std::vector<TParagraph> paragraphs_;
    std::map<int, TFontEntry> fonts_;
    std::vector<std::string> colors_;
    std::string bytes_;
    bool bytesGbk_ = false;
    std::string fontName_;
    int fontIndex_ = 0, fontCharset_ = 0;
    int red_ = 0, green_ = 0, blue_ = 0;
    bool colorSet_ = false;
    int codePage_ = 936; // Chinese Windows when the file does not say
    int pendingSkip_ = 0;
    bool ignorable_ = false;
};

} // namespace

std::string RtfToHtml(std::string_view rtf) {
    return TRtfReader(rtf).Html();
}

std::string RichViewRtf(std::string_view propDataHex) {
    std::string bytes;
    bytes.reserve(propDataHex.size() / 2);
    for (size_t i = 0; i + 1 < propDataHex.size(); i += 2) {
        const char pair[3] = {propDataHex[i], propDataHex[i + 1], 0};
        char* end = nullptr;
        const long v = std::strtol(pair, &end, 16);
        if (end != pair + 2)
            return {};
        bytes += static_cast<char>(v);
    }
    const auto start = bytes.find("{\\rtf");
    return start == std::string::npos ? std::string() : bytes.substr(start);
}

} // namespace kv
