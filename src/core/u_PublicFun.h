#pragma once
// Small helpers every part of the program uses: amounts in Chinese
// capitals, rounding for reports, row-kind names, GUIDs, template files.

#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kv {

// Amount in Chinese capitals; appends "整" when the cents digit is 0.
// Throws std::invalid_argument for amounts that are not finite or reach
// ten thousand trillion (no group unit beyond 兆).
std::string RMB(double amount);
// Like RMB for a number held as text, without "整". Throws
// std::invalid_argument when the text is not a number.
std::string RMB2(std::string_view text);
// Rounds to a power of ten (digit -2: two decimals, halves to even) and
// writes at least two decimals ("2.50", "3.00").
std::string RoundTo(double value, int digit);

// A decimal number with "." as the point, blanks around and a leading "+"
// allowed; false for anything else.
bool ParseDouble(std::string_view text, double& value);
// The shortest text that reads back as the same double.
std::string NumberText(double value);
// The same in fixed notation, never with an exponent ("1234567.89",
// "0.000125"); "0" for either zero.
std::string FixedNumberText(double value);
// The general form of exchange files: up to 15 significant digits, no
// trailing zeros; fixed notation for at most 15 integer digits and a
// magnitude of at least 0.00001, else exponent notation ("1.5E20", "1E-6").
std::string FloatToStr(double value);

// The amount formatted like the "0.00" format of the Windows program
// (halves away from zero on the 18-digit decimal form); never "-0.00".
std::string FormatAmount2(double amount);

// Name of a bill row kind code: "1" 根, "2".."6" 部, "7" 暂, "8" 清,
// "9" 清费, "10" 定, "11" 定费, otherwise empty.
std::string RowKindName(std::string_view code);

using TGuid = std::array<std::uint8_t, 16>;
TGuid NewGuid();
bool GuidEqual(const TGuid& a, const TGuid& b);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case, with the first three
// groups read little-endian as Windows writes them.
std::string GuidToString(const TGuid& g);
// The same 38 characters written into `out`, without a terminating zero.
void GuidToChars(const TGuid& g, char* out);
// Parses the braced or bare form; false when malformed.
bool StringToGuid(std::string_view text, TGuid& g);
std::string NewGuidString();

// Reverses a UTF-8 string character by character.
std::string ReverseString(std::string_view utf8);

// Writes the empty project XML document (root `bus`, prjtype "sl"),
// creating its folder first.
void NewXmlFile(const std::filesystem::path& file);

// Writes the BusConf.xml template into `folder`.
void WriteBusConfTemplate(const std::filesystem::path& folder);

} // namespace kv
