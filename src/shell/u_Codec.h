#pragma once
// The one place where text changes encoding. In memory all text is UTF-8;
// records, INI files, logs and GB2312 XML hold GBK (code page 936) bytes.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kv {

// GBK bytes -> UTF-8. Bytes that are not valid GBK become U+FFFD.
std::string GbkToUtf8(std::string_view gbk);

// UTF-8 -> GBK bytes. Characters without a GBK form become '?'.
std::string Utf8ToGbk(std::string_view utf8);

// UTF-8 -> GBK bytes; a character without a GBK form is handed to
// `fallback`, which appends what stands for it.
std::string Utf8ToGbkWith(std::string_view utf8,
                          const std::function<void(char32_t, std::string&)>& fallback);

// GBK -> UTF-8 for whole documents: fast, and false with the offset of the
// first byte that does not start a GBK character.
bool GbkToUtf8Strict(std::string_view gbk, std::string& out, std::size_t& badOffset);

// True when the bytes form valid UTF-8 (ASCII included).
bool IsValidUtf8(std::string_view bytes);

// True when the bytes decode as GBK without a single invalid sequence.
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

} // namespace kv
