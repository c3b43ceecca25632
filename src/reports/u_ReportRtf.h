#pragma once
// Rich text of the forms as HTML for the painter: the RTF that rich views of
// report templates hold (RichEdit.PropData) and the notes the program puts
// into them, read by the program's one RTF reader (core/u_Rtf).

#include <string>
#include <string_view>

namespace kv {

std::string RtfToHtml(std::string_view rtf);

// What a rich view shows: RTF turned into HTML, anything else (HTML of an
// earlier version's notes) as it is.
std::string RichTextHtml(const std::string& text);

// The RTF of a rich view's PropData (hex; the stream may start with its
// length); empty when there is none.
std::string RichViewRtf(std::string_view propDataHex);

} // namespace kv
