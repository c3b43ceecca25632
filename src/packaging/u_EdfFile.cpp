#include "packaging/u_EdfFile.h"

#include "core/u_FileUtil.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace kv {

namespace {

constexpr std::size_t kMagicSize = sizeof kEdfMagic - 1;
constexpr std::size_t kHeaderSize = kMagicSize + 1;
constexpr std::size_t kCrcSize = 4;
// Smallest entries: two 4-byte lengths (parameter), a 4- and an 8-byte
// length (stream).
constexpr std::size_t kMinParam = 8, kMinStream = 12;

std::uint32_t Checksum(std::string_view bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    while (!bytes.empty()) {
        const auto n = static_cast<uInt>(std::min<std::size_t>(bytes.size(), 1u << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), n);
        bytes.remove_prefix(n);
    }
    return static_cast<std::uint32_t>(crc);
}

void PutLE(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Why a name cannot be stored, or null when it can.
const char* NameProblem(std::string_view name) {
    if (name.empty())
        return "empty name";
    if (name.size() > kEdfMaxName)
        return "name too long";
    if (name.find('\0') != std::string_view::npos)
        return "zero byte in a name";
    return nullptr;
}

void CheckNames(const std::vector<std::pair<std::string, std::string>>& entries, const char* what) {
    if (entries.size() > kEdfMaxEntries)
        throw std::invalid_argument(std::string("EDF: too many ") + what + "s");
    std::unordered_set<std::string_view> seen;
    for (const auto& entry : entries) {
        if (const char* problem = NameProblem(entry.first))
            throw std::invalid_argument(std::string("EDF ") + what + ": " + problem);
        if (!seen.insert(entry.first).second)
            throw std::invalid_argument(std::string("EDF ") + what + ": duplicate name " + entry.first);
    }
}

// Reads little-endian fields from [at, end); every read checks what remains.
class TCursor {
public:
    TCursor(std::string_view bytes, std::size_t at) : bytes_(bytes), at_(at) {}

    std::size_t Remaining() const { return bytes_.size() - at_; }
    bool AtEnd() const { return at_ == bytes_.size(); }

    bool Number(std::uint64_t& v, int size) {
        if (Remaining() < static_cast<std::size_t>(size))
            return false;
        v = 0;
        for (int i = size - 1; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(bytes_[at_ + static_cast<std::size_t>(i)]);
        at_ += static_cast<std::size_t>(size);
        return true;
    }

    // A view into the bytes being read (no copy).
    bool Bytes(std::uint64_t length, std::string_view& out) {
        if (length > Remaining())
            return false;
        out = bytes_.substr(at_, static_cast<std::size_t>(length));
        at_ += static_cast<std::size_t>(length);
        return true;
    }

private:
    std::string_view bytes_;
    std::size_t at_;
};

bool Fail(std::string* error, const std::string& reason) {
    if (error)
        *error = reason;
    return false;
}

// One section: a 4-byte count, then per entry a 4-byte name length, the
// name, a value length of `valueSize` bytes and the value.
bool ReadSection(TCursor& in, int valueSize, std::size_t minEntry, const char* what,
                 std::vector<std::pair<std::string, std::string>>& out, std::string* error) {
    std::uint64_t count = 0;
    if (!in.Number(count, 4))
        return Fail(error, std::string("truncated ") + what + " count");
    if (count > in.Remaining() / minEntry)
        return Fail(error, std::string(what) + " count larger than the file");
    if (count > kEdfMaxEntries)
        return Fail(error, std::string("too many ") + what + "s");
    out.reserve(static_cast<std::size_t>(count));
    std::unordered_set<std::string_view> seen; // views into the file's bytes
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t nameLength = 0, valueLength = 0;
        std::string_view name, value;
        if (!in.Number(nameLength, 4))
            return Fail(error, std::string("truncated ") + what + " name length");
        if (nameLength > kEdfMaxName)
            return Fail(error, std::string(what) + " name too long");
        if (!in.Bytes(nameLength, name))
            return Fail(error, std::string(what) + " name beyond the end of the file");
        if (const char* problem = NameProblem(name))
            return Fail(error, std::string(what) + ": " + problem);
        if (!seen.insert(name).second)
            return Fail(error, std::string("duplicate ") + what + " \"" + std::string(name) + "\"");
        if (!in.Number(valueLength, valueSize))
            return Fail(error, std::string("truncated ") + what + " length");
        if (!in.Bytes(valueLength, value))
            return Fail(error, std::string(what) + " \"" + std::string(name) + "\" beyond the end of the file");
        out.emplace_back(std::string(name), std::string(value));
    }
    return true;
}

} // namespace

void WriteEdfFile(const std::filesystem::path& file, const TEdfContent& content) {
    CheckNames(content.params, "parameter");
    CheckNames(content.streams, "stream");
    std::size_t total = kHeaderSize + 4 + 4 + kCrcSize;
    for (const auto& [name, value] : content.params) {
        if (value.size() > 0xFFFFFFFFu)
            throw std::invalid_argument("EDF parameter too long: " + name);
        total += kMinParam + name.size() + value.size();
    }
    for (const auto& [name, data] : content.streams)
        total += kMinStream + name.size() + data.size();
    if (total > kEdfMaxFile)
        throw std::invalid_argument("EDF container larger than the reader accepts");

    std::string out;
    out.reserve(total);
    out.append(kEdfMagic, kMagicSize);
    out += static_cast<char>(kEdfVersion);
    PutLE(out, content.params.size(), 4);
    for (const auto& [name, value] : content.params) {
        PutLE(out, name.size(), 4);
        out += name;
        PutLE(out, value.size(), 4);
        out += value;
    }
    PutLE(out, content.streams.size(), 4);
    for (const auto& [name, data] : content.streams) {
        PutLE(out, name.size(), 4);
        out += name;
        PutLE(out, data.size(), 8);
        out += data;
    }
    PutLE(out, Checksum(out), 4);
    WriteFileAtomic(file, out);
}

bool ReadEdfFile(const std::filesystem::path& file, TEdfContent& content, std::string* error) {
    content = {};
    std::string bytes;
    try {
        bytes = ReadFileBytes(file, kEdfMaxFile);
    } catch (const std::exception& e) {
        return Fail(error, e.what());
    }
    if (bytes.size() < kHeaderSize + 4 + 4 + kCrcSize)
        return Fail(error, "file too short for an EDF container");
    if (bytes.compare(0, kMagicSize, kEdfMagic) != 0)
        return Fail(error, "not an EDF container");
    if (static_cast<std::uint8_t>(bytes[kMagicSize]) != kEdfVersion)
        return Fail(error, "unsupported EDF version " + std::to_string(static_cast<unsigned char>(bytes[kMagicSize])));

    const std::string_view body(bytes.data(), bytes.size() - kCrcSize);
    std::uint64_t stored = 0;
    TCursor(bytes, body.size()).Number(stored, 4);
    if (stored != Checksum(body))
        return Fail(error, "EDF checksum mismatch");

    TEdfContent read;
    TCursor in(body, kHeaderSize);
    if (!ReadSection(in, 4, kMinParam, "parameter", read.params, error) ||
        !ReadSection(in, 8, kMinStream, "stream", read.streams, error))
        return false;
    if (!in.AtEnd())
        return Fail(error, "unexpected bytes after the last stream");
    content = std::move(read);
    return true;
}

} // namespace kv
