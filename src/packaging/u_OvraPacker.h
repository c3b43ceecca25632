#pragma once
// The packed tender file of the trading platform: the marker "%QXS-4.0%",
// a header with the block table, the payload (a 7z archive), two text
// blocks and a CRC-32 of everything before it. Every position and size read
// from the file is checked against the file's length before it is used.

#include <cstdint>
#include <filesystem>
#include <string>

namespace kv {

inline constexpr char kPackedMarker[] = "%QXS-4.0%";

// Files of any size are read as streams: the parse reads the header and the
// text blocks, the checksum and the extraction go through the file in
// chunks of 1 MiB, so nothing holds the payload in memory.
class TOvraPackerHelper {
public:
    // Reads marker, header, text blocks and checksum, and where the payload
    // lies; false for anything else.
    bool Parse(const std::filesystem::path& file);
    // Parse, and the CRC-32 of the file without its last 4 bytes equals the
    // checksum stored there.
    bool Verify(const std::filesystem::path& file);
    // Parse, then replace the file by its payload (written beside it and
    // renamed over it, so the file is the packed one or the whole payload).
    bool Extract(const std::filesystem::path& file);

    std::uint16_t HeaderVersion = 0;
    std::uint64_t PayloadPosition = 0; // from the file's start
    std::uint64_t PayloadSize = 0;
    // The text blocks; a block larger than kMaxTextBlock is not kept
    // (nothing uses them).
    std::string TextA, TextB;
    std::uint32_t Checksum = 0;

    static constexpr std::uint64_t kMaxTextBlock = 16u << 20;

private:
    bool ParseStream(std::istream& in, std::uint64_t length);
};

// Writes a packed file (header version 1, 2 or another) around `payload`.
void WritePackedTenderFile(const std::filesystem::path& file, const std::string& payload, std::uint16_t headerVersion = 2,
                           const std::string& textA = {}, const std::string& textB = {});

// The CRC-32 of zlib.
std::uint32_t Crc32(const std::string& bytes, std::size_t length);

} // namespace kv
