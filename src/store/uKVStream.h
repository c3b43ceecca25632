#pragma once
// Byte streams that table lists read from and write to, and the 64-byte
// block entry that names a block in the container directory and heads the
// nested lists of a bill item.

#include "store/uKVRecords.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv {

// A file or stream that is not what it should be. The message is for the user.
class EStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

#pragma pack(push, 1)
struct TBlockEntryRec {
    SStr<25> name;
    std::uint8_t pad[2];
    std::int32_t version;
    std::int64_t position;
    std::int64_t size;
    std::uint8_t reserved[16];
};
#pragma pack(pop)
static_assert(sizeof(TBlockEntryRec) == 64);
static_assert(offsetof(TBlockEntryRec, version) == 28);
static_assert(offsetof(TBlockEntryRec, position) == 32);
static_assert(offsetof(TBlockEntryRec, size) == 40);

struct TBlockEntry {
    std::string name; // ASCII table code
    std::int32_t version = 0;
    std::int64_t position = 0;
    std::int64_t size = 0;

    static constexpr std::size_t kBytes = 64;
    void ToBytes(std::uint8_t* out) const;
    static TBlockEntry FromBytes(const std::uint8_t* in);
};

class TStreamReader {
public:
    virtual ~TStreamReader() = default;
    // Reads exactly n bytes or throws EStoreError.
    virtual void Read(void* dst, std::size_t n) = 0;
    virtual void Seek(std::int64_t pos) = 0;
    virtual std::int64_t Position() const = 0;
    virtual std::int64_t Size() const = 0;
};

class TStreamWriter {
public:
    virtual ~TStreamWriter() = default;
    virtual void Write(const void* src, std::size_t n) = 0;
    virtual std::int64_t Position() const = 0;
};

class TMemoryReader final : public TStreamReader {
public:
    explicit TMemoryReader(const std::string& bytes) : data_(bytes) {}
    void Read(void* dst, std::size_t n) override;
    void Seek(std::int64_t pos) override;
    std::int64_t Position() const override { return pos_; }
    std::int64_t Size() const override { return static_cast<std::int64_t>(data_.size()); }

private:
    const std::string& data_;
    std::int64_t pos_ = 0;
};

class TMemoryWriter final : public TStreamWriter {
public:
    void Write(const void* src, std::size_t n) override;
    std::int64_t Position() const override { return static_cast<std::int64_t>(data_.size()); }
    std::string& Data() { return data_; }

private:
    std::string data_;
};

// Buffered reading of a file opened read-only.
class TFileReader final : public TStreamReader {
public:
    explicit TFileReader(const std::filesystem::path& file);
    ~TFileReader() override;
    void Read(void* dst, std::size_t n) override;
    void Seek(std::int64_t pos) override;
    std::int64_t Position() const override { return pos_; }
    std::int64_t Size() const override { return size_; }
    // Copies n bytes starting at `from` to `out` (for blocks kept as they are).
    void CopyTo(std::int64_t from, std::int64_t n, TStreamWriter& out);

private:
    void Fill();
    void ReadAt(std::int64_t at, char* dst, std::size_t n);
    std::ifstream in_;
    std::int64_t size_ = 0;
    std::int64_t pos_ = 0;       // logical position
    std::int64_t bufStart_ = 0;  // file offset of buf_[0]
    std::vector<char> buf_;
    std::size_t bufLen_ = 0;
    std::filesystem::path file_;
};

// Buffered writing of a new file that replaces `target` only on Commit():
// the data goes to a temporary file in the same folder, is flushed to disk
// and renamed over the target.
class TAtomicFileWriter final : public TStreamWriter {
public:
    explicit TAtomicFileWriter(const std::filesystem::path& target);
    ~TAtomicFileWriter() override;
    void Write(const void* src, std::size_t n) override;
    std::int64_t Position() const override { return pos_; }
    void Commit();

private:
    void Flush();
    void WriteAll(const char* p, std::size_t n);
    std::filesystem::path target_, temp_;
    std::ofstream out_;
    bool committed_ = false;
    std::vector<char> buf_;
    std::size_t bufLen_ = 0;
    std::int64_t pos_ = 0;
};

} // namespace kv
