#pragma once
// The EDF tender-file container: named text parameters and named byte
// streams behind a magic, closed by a CRC-32. The Ovra.DataBase.Operate
// plugin reads it for the program; tools and tests write it. The layout is
// described byte by byte in plugins/EdfReader/FORMAT.md.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kv {

inline constexpr char kEdfMagic[] = "KVEDF"; // followed by the version byte
inline constexpr std::uint8_t kEdfVersion = 1;
// Longest parameter or stream name, in bytes.
inline constexpr std::size_t kEdfMaxName = 1024;
// Most parameters, and most streams, one container may hold.
inline constexpr std::size_t kEdfMaxEntries = 65536;
// Largest container the reader accepts.
inline constexpr std::uintmax_t kEdfMaxFile = 1024ull * 1024 * 1024;

struct TEdfContent {
    std::vector<std::pair<std::string, std::string>> params;  // name, UTF-8 text
    std::vector<std::pair<std::string, std::string>> streams; // name, bytes
};

// Writes the container atomically (temporary file beside it, then renamed).
// Throws std::invalid_argument for an empty, too long, duplicate or
// zero-containing name or for too many entries, and EFileError when the
// file cannot be written.
void WriteEdfFile(const std::filesystem::path& file, const TEdfContent& content);

// Reads a container. Every count and length is checked against the bytes
// that remain before anything is allocated for it; false (with a reason in
// `error` when given) for a missing, damaged or foreign file, leaving
// `content` empty.
bool ReadEdfFile(const std::filesystem::path& file, TEdfContent& content, std::string* error = nullptr);

} // namespace kv
