#pragma once
// The rich text that rich-text views of report templates hold as RTF
// (RichEdit.PropData), turned into HTML for the painter: paragraphs and
// their alignment, bold, italic, underline, font sizes, colours, the text in
// the font's code page (GBK for Chinese fonts) or as \u escapes.
// Pictures, tables and fields are left out.

#include <string>
#include <string_view>

namespace kv {

std::string RtfToHtml(std::string_view rtf);

// The RTF of a rich view's PropData (hex; the stream may start with its
// length); empty when there is none.
std::string RichViewRtf(std::string_view propDataHex);

} // namespace kv
