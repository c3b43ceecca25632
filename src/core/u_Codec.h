#pragma once
// The one place where text changes encoding. In memory all text is UTF-8;
// records, INI files, logs and GB2312 XML hold GBK (code page 936) bytes.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kv {

// GBK here is Windows code page 936: ASCII, 0x80 for the euro sign, and
// pairs of a lead byte 0x81-0xFE with a trail byte 0x40-0x7E or 0x80-0xFE.
// The user-defined areas (AAA1-AFFE, F8A1-FEFE, A140-A7A0: rare characters
// in names of people, companies and places) are the private-use characters
// U+E000-U+E765, and the other pairs GBK leaves unassigned mostly
// U+E766-U+E864, as Windows reads them.
//
// A byte that starts no character (0xFF, or a lead byte whose next byte
// cannot follow it, or ends the text) is kept as the private-use character
// U+EF00 + byte (U+EF81-U+EFFF, a block no GBK pair maps to), and writing
// GBK turns that character back into the same byte: GBK text read and
// written again is the same bytes, whatever it holds.
inline constexpr char32_t kRawByteBase = 0xEF00;

// GBK bytes -> UTF-8; never fails (see above for bytes that are no character).
std::string GbkToUtf8(std::string_view gbk);

// UTF-8 -> GBK bytes. Characters without a GBK form become '?'.
std::string Utf8ToGbk(std::string_view utf8);

// UTF-8 -> GBK bytes; a character without a GBK form is handed to
// `fallback`, which appends what stands for it.
std::string Utf8ToGbkWith(std::string_view utf8,
                          const std::function<void(char32_t, std::string&)>& fallback);

// GBK -> UTF-8, false with the offset of the first byte that starts no
// character (for callers that must refuse such text rather than keep it).
bool GbkToUtf8Strict(std::string_view gbk, std::string& out, std::size_t& badOffset);

// True when the bytes form valid UTF-8 (ASCII included).
bool IsValidUtf8(std::string_view bytes);

// True when every byte belongs to a GBK character (nothing is kept raw).
bool IsValidGbk(std::string_view bytes);

// Text of a file whose encoding is not declared: a UTF-8 byte-order mark or
// valid UTF-8 means UTF-8 (the mark is dropped), anything else is GBK.
std::string DecodeText(std::string_view bytes);

// Longest prefix of GBK bytes that fits in `capacity` bytes without
// splitting a double-byte character.
std::string_view CutGbk(std::string_view gbk, std::size_t capacity);

// UTF-8 text as GBK cut to `capacity` bytes (the form a fixed-width field holds).
std::string Utf8ToGbkCut(std::string_view utf8, std::size_t capacity);

// Appends one code point as UTF-8.
void AppendUtf8(char32_t cp, std::string& out);

// Equal but for the letter case of ASCII letters (names in settings and
// XML files are compared this way).
bool EqualsNoCase(std::string_view a, std::string_view b);

// Without leading and trailing blanks (space, tab, CR, LF).
std::string_view TrimBlanks(std::string_view s);

// ASCII letters in upper case; other bytes (UTF-8 text) unchanged.
std::string UpperAscii(std::string_view s);
// ASCII letters in lower case; other bytes unchanged.
std::string LowerAscii(std::string_view s);

} // namespace kv
