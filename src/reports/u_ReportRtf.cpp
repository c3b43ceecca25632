#include "reports/u_ReportRtf.h"

#include "reports/u_ReportEngine.h"
#include "core/u_Rtf.h"

#include <cstdio>
#include <cstdlib>

namespace kv {
namespace {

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

std::string Span(const TRtfRun& r) {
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
    if (r.format.rgb) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "#%06x", static_cast<unsigned>(*r.format.rgb));
        style += std::string("color:") + buf + ";";
    }
    if (!r.format.font.empty())
        style += "font-family:'" + MapReportFont(r.format.font) + "';";
    if (style.empty())
        return HtmlEscape(r.text);
    return "<span style=\"" + style + "\">" + HtmlEscape(r.text) + "</span>";
}

} // namespace

std::string RtfToHtml(std::string_view rtf) {
    TRtfDocument doc = ReadRtf(rtf);
    while (!doc.paragraphs.empty() && doc.paragraphs.back().runs.empty())
        doc.paragraphs.pop_back();
    std::string html;
    for (const TRtfParagraph& p : doc.paragraphs) {
        html += "<p style=\"margin:0;text-align:";
        html += p.align == 'c' ? "center" : p.align == 'r' ? "right" : p.align == 'j' ? "justify" : "left";
        html += "\">";
        for (const TRtfRun& r : p.runs)
            html += Span(r);
        html += "</p>";
    }
    return html;
}

std::string RichTextHtml(const std::string& text) {
    return IsRtf(text) ? RtfToHtml(text) : text;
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
