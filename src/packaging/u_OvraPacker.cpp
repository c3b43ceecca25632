#include "packaging/u_OvraPacker.h"

#include "shell/u_FileUtil.h"
#include "shell/u_PublicFun.h"

#include <zlib.h>

#include <cstring>
#include <fstream>

namespace kv {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMarkerSize = sizeof kPackedMarker - 1;

std::size_t HeaderSize(std::uint16_t version) { return version == 1 ? 92 : version == 2 ? 112 : 87; }

// Offsets of (payload, text A, text B) position fields in the header; each
// size follows its position 8 bytes later.
struct TBlockTable {
    std::size_t payload, textA, textB;
};
TBlockTable TableOf(std::uint16_t version) {
    return version == 1 || version == 2 ? TBlockTable{47, 63, 79} : TBlockTable{40, 56, 72};
}

std::uint64_t Get64(const std::string& s, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

std::uint32_t Get32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

void Put(std::string& s, std::size_t at, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

} // namespace

std::uint32_t Crc32(const std::string& bytes, std::size_t length) {
    uLong crc = crc32(0L, Z_NULL, 0);
    std::size_t at = 0;
    while (at < length) {
        const auto n = static_cast<uInt>(std::min<std::size_t>(length - at, 1u << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + at), n);
        at += n;
    }
    return static_cast<std::uint32_t>(crc);
}

namespace {

bool ReadAll(const fs::path& file, std::string& bytes) {
    try {
        bytes = ReadFileBytes(file);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

bool TOvraPackerHelper::Parse(const fs::path& file) {
    std::string bytes;
    return ReadAll(file, bytes) && ParseBytes(bytes);
}

bool TOvraPackerHelper::ParseBytes(const std::string& bytes) {
    const std::size_t length = bytes.size();
    if (length < kMarkerSize + 2 || bytes.compare(0, kMarkerSize, kPackedMarker) != 0)
        return false;
    const std::size_t header = kMarkerSize;
    HeaderVersion = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[header]) |
                                               static_cast<unsigned char>(bytes[header + 1]) << 8);
    if (length < header + HeaderSize(HeaderVersion))
        return false;
    const TBlockTable table = TableOf(HeaderVersion);
    // A block inside the file, or nothing.
    const auto block = [&](std::size_t field, std::string& out) {
        const std::uint64_t position = Get64(bytes, header + field);
        const std::uint64_t size = Get32(bytes, header + field + 8); // the low 32 bits of the size
        if (position > length || size > length - position)
            return false;
        out.assign(bytes, static_cast<std::size_t>(position), static_cast<std::size_t>(size));
        return true;
    };
    if (!block(table.payload, Payload) || !block(table.textA, TextA) || !block(table.textB, TextB))
        return false;
    const std::uint64_t afterB = Get64(bytes, header + table.textB) + Get32(bytes, header + table.textB + 8);
    if (afterB > length || length - afterB < 4)
        return false;
    Checksum = Get32(bytes, static_cast<std::size_t>(afterB));
    return true;
}

bool TOvraPackerHelper::Verify(const fs::path& file) {
    // One read serves the parse and the checksum.
    std::string bytes;
    if (!ReadAll(file, bytes) || !ParseBytes(bytes) || bytes.size() < 4)
        return false;
    return Crc32(bytes, bytes.size() - 4) == Get32(bytes, bytes.size() - 4);
}

bool TOvraPackerHelper::Extract(const fs::path& file) {
    if (!Parse(file))
        return false;
    // Replaced whole, never rewritten in place: a failed or killed extraction
    // leaves the packed file as it was.
    try {
        WriteFileAtomic(file, Payload);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void WritePackedTenderFile(const fs::path& file, const std::string& payload, std::uint16_t headerVersion,
                           const std::string& textA, const std::string& textB) {
    const std::size_t headerSize = HeaderSize(headerVersion);
    std::string bytes(kPackedMarker, kMarkerSize);
    std::string header(headerSize, '\0');
    Put(header, 0, headerVersion, 2);
    const TBlockTable table = TableOf(headerVersion);
    std::uint64_t at = kMarkerSize + headerSize;
    for (const auto& [field, data] : {std::pair{table.payload, &payload}, std::pair{table.textA, &textA},
                                      std::pair{table.textB, &textB}}) {
        Put(header, field, at, 8);
        // The size field of text B in a version-1 header has room for its low 32 bits only.
        Put(header, field + 8, data->size(), std::min<int>(8, static_cast<int>(headerSize - field - 8)));
        at += data->size();
    }
    bytes += header + payload + textA + textB;
    std::string crc(4, '\0');
    Put(crc, 0, Crc32(bytes, bytes.size()), 4);
    WriteFileAtomic(file, bytes + crc);
}

} // namespace kv
