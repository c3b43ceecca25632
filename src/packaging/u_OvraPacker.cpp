#include "packaging/u_OvraPacker.h"

#include "platform/FileSystem.h"
#include "core/u_FileUtil.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <vector>

namespace kv {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMarkerSize = sizeof kPackedMarker - 1;
constexpr std::size_t kChunk = 1u << 20;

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

// `n` bytes at `at`, or false.
bool ReadAt(std::istream& in, std::uint64_t at, char* out, std::size_t n) {
    in.clear();
    in.seekg(static_cast<std::streamoff>(at));
    in.read(out, static_cast<std::streamsize>(n));
    return in && static_cast<std::size_t>(in.gcount()) == n;
}

bool Open(const fs::path& file, std::ifstream& in, std::uint64_t& length) {
    std::error_code ec;
    length = fs::file_size(file, ec);
    if (ec)
        return false;
    in.open(file, std::ios::binary);
    return static_cast<bool>(in);
}

} // namespace

bool TOvraPackerHelper::Parse(const fs::path& file) {
    std::ifstream in;
    std::uint64_t length = 0;
    return Open(file, in, length) && ParseStream(in, length);
}

bool TOvraPackerHelper::ParseStream(std::istream& in, std::uint64_t length) {
    PayloadPosition = PayloadSize = 0;
    TextA.clear();
    TextB.clear();
    std::string head(kMarkerSize + 2, '\0');
    if (length < head.size() || !ReadAt(in, 0, head.data(), head.size()) ||
        head.compare(0, kMarkerSize, kPackedMarker) != 0)
        return false;
    const std::size_t header = kMarkerSize;
    HeaderVersion = static_cast<std::uint16_t>(static_cast<unsigned char>(head[header]) |
                                               static_cast<unsigned char>(head[header + 1]) << 8);
    const std::size_t headerSize = HeaderSize(HeaderVersion);
    if (length < header + headerSize)
        return false;
    head.resize(header + headerSize);
    if (!ReadAt(in, 0, head.data(), head.size()))
        return false;
    const TBlockTable table = TableOf(HeaderVersion);
    // Where a block lies, when it lies inside the file.
    const auto block = [&](std::size_t field, std::uint64_t& position, std::uint64_t& size) {
        position = Get64(head, header + field);
        size = Get32(head, header + field + 8); // the low 32 bits of the size
        return position <= length && size <= length - position;
    };
    const auto text = [&](std::size_t field, std::string& out) {
        std::uint64_t position = 0, size = 0;
        if (!block(field, position, size))
            return false;
        if (size > kMaxTextBlock)
            return true;
        out.resize(static_cast<std::size_t>(size));
        return ReadAt(in, position, out.data(), out.size());
    };
    if (!block(table.payload, PayloadPosition, PayloadSize) || !text(table.textA, TextA) || !text(table.textB, TextB))
        return false;
    const std::uint64_t afterB = Get64(head, header + table.textB) + Get32(head, header + table.textB + 8);
    if (afterB > length || length - afterB < 4)
        return false;
    std::string checksum(4, '\0');
    if (!ReadAt(in, afterB, checksum.data(), 4))
        return false;
    Checksum = Get32(checksum, 0);
    return true;
}

bool TOvraPackerHelper::Verify(const fs::path& file) {
    std::ifstream in;
    std::uint64_t length = 0;
    if (!Open(file, in, length) || !ParseStream(in, length) || length < 4)
        return false;
    std::vector<char> buffer(kChunk);
    uLong crc = crc32(0L, Z_NULL, 0);
    in.clear();
    in.seekg(0);
    for (std::uint64_t left = length - 4; left > 0;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunk));
        if (!in.read(buffer.data(), static_cast<std::streamsize>(n)))
            return false;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(n));
        left -= n;
    }
    std::string stored(4, '\0');
    return in.read(stored.data(), 4) && static_cast<std::uint32_t>(crc) == Get32(stored, 0);
}

bool TOvraPackerHelper::Extract(const fs::path& file) {
    std::ifstream in;
    std::uint64_t length = 0;
    if (!Open(file, in, length) || !ParseStream(in, length))
        return false;
    // Replaced whole, never rewritten in place: a failed or killed extraction
    // leaves the packed file as it was. The save steps are those of every
    // other file the program replaces.
    const fs::path temp = platform::TempPathBeside(file);
    bool ok;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        ok = out && platform::SaveStepOk("temp created");
        std::vector<char> buffer(kChunk);
        in.clear();
        in.seekg(static_cast<std::streamoff>(PayloadPosition));
        bool halfSeen = false;
        for (std::uint64_t left = PayloadSize; ok && left > 0;) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunk));
            ok = in.read(buffer.data(), static_cast<std::streamsize>(n)) &&
                 out.write(buffer.data(), static_cast<std::streamsize>(n));
            left -= n;
            if (ok && !halfSeen && left <= PayloadSize / 2) {
                halfSeen = true;
                ok = out.flush() && platform::SaveStepOk("half written");
            }
        }
        out.close();
        ok = ok && out && platform::SaveStepOk("written");
    }
    in.close();
    ok = ok && platform::SyncFile(temp);
    if (ok) {
        ClearReadOnly(file);
        if (platform::ReplaceFile(temp, file))
            return true;
    }
    std::error_code ignore;
    fs::remove(temp, ignore);
    return false;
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
