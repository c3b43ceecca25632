#include "store/uKVStream.h"

#include "platform/FileSystem.h"

#include <algorithm>
#include <cstring>

namespace fs = std::filesystem;

namespace kv {
namespace {

constexpr std::int64_t kBufferSize = 1 << 20;


} // namespace

void TBlockEntry::ToBytes(std::uint8_t* out) const {
    TBlockEntryRec r{};
    r.name.SetRaw(std::string_view(name).substr(0, 25));
    r.version = version;
    r.position = position;
    r.size = size;
    std::memcpy(out, &r, sizeof r);
}

TBlockEntry TBlockEntry::FromBytes(const std::uint8_t* in) {
    TBlockEntryRec r;
    std::memcpy(&r, in, sizeof r);
    TBlockEntry e;
    e.name = std::string(r.name.Raw());
    e.version = r.version;
    e.position = r.position;
    e.size = r.size;
    return e;
}

void TMemoryReader::Read(void* dst, std::size_t n) {
    if (pos_ < 0 || static_cast<std::uint64_t>(pos_) + n > data_.size())
        throw EStoreError("读取数据时遇到文件结尾");
    std::memcpy(dst, data_.data() + pos_, n);
    pos_ += static_cast<std::int64_t>(n);
}

void TMemoryReader::Seek(std::int64_t pos) {
    if (pos < 0 || pos > Size())
        throw EStoreError("读取数据时位置超出文件范围");
    pos_ = pos;
}

void TMemoryWriter::Write(const void* src, std::size_t n) {
    data_.append(static_cast<const char*>(src), n);
}

TFileReader::TFileReader(const fs::path& file) : file_(file) {
    in_.open(file, std::ios::binary);
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (!in_ || ec)
        throw EStoreError("无法打开文件" + file.string());
    size_ = static_cast<std::int64_t>(size);
    buf_.resize(kBufferSize);
}

TFileReader::~TFileReader() = default;

void TFileReader::ReadAt(std::int64_t at, char* dst, std::size_t n) {
    in_.clear();
    in_.seekg(at);
    in_.read(dst, static_cast<std::streamsize>(n));
    if (static_cast<std::size_t>(in_.gcount()) != n)
        throw EStoreError("读取文件" + file_.string() + "失败");
}

void TFileReader::Fill() {
    bufStart_ = pos_;
    bufLen_ = static_cast<std::size_t>(std::min<std::int64_t>(
        static_cast<std::int64_t>(buf_.size()), std::max<std::int64_t>(0, size_ - pos_)));
    ReadAt(bufStart_, buf_.data(), bufLen_);
}

void TFileReader::Read(void* dst, std::size_t n) {
    if (pos_ < 0 || pos_ + static_cast<std::int64_t>(n) > size_)
        throw EStoreError("读取数据时遇到文件结尾");
    auto* out = static_cast<char*>(dst);
    while (n > 0) {
        if (pos_ < bufStart_ || pos_ >= bufStart_ + static_cast<std::int64_t>(bufLen_)) {
            if (n >= buf_.size()) { // large reads skip the buffer
                ReadAt(pos_, out, n);
                pos_ += static_cast<std::int64_t>(n);
                return;
            }
            Fill();
        }
        const std::size_t off = static_cast<std::size_t>(pos_ - bufStart_);
        const std::size_t take = std::min(n, bufLen_ - off);
        std::memcpy(out, buf_.data() + off, take);
        out += take;
        n -= take;
        pos_ += static_cast<std::int64_t>(take);
    }
}

void TFileReader::Seek(std::int64_t pos) {
    if (pos < 0 || pos > size_)
        throw EStoreError("读取数据时位置超出文件范围");
    pos_ = pos;
}

void TFileReader::CopyTo(std::int64_t from, std::int64_t n, TStreamWriter& out) {
    Seek(from);
    std::vector<char> chunk(static_cast<std::size_t>(std::min<std::int64_t>(n, kBufferSize)));
    while (n > 0) {
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::int64_t>(n, static_cast<std::int64_t>(chunk.size())));
        Read(chunk.data(), take);
        out.Write(chunk.data(), take);
        n -= static_cast<std::int64_t>(take);
    }
}

TAtomicFileWriter::TAtomicFileWriter(const fs::path& target)
    : target_(target), temp_(platform::TempPathBeside(target)) {
    out_.open(temp_, std::ios::binary | std::ios::trunc);
    if (!out_)
        throw EStoreError("无法写入文件" + target.string());
    if (!platform::SaveStepOk("temp created")) {
        // No destructor runs for a constructor that throws.
        out_.close();
        std::error_code ec;
        fs::remove(temp_, ec);
        throw EStoreError("无法写入文件" + target.string());
    }
    buf_.resize(kBufferSize * 4);
}

TAtomicFileWriter::~TAtomicFileWriter() {
    if (!committed_) {
        out_.close();
        std::error_code ec;
        fs::remove(temp_, ec);
    }
}

void TAtomicFileWriter::WriteAll(const char* p, std::size_t n) {
    out_.write(p, static_cast<std::streamsize>(n));
    if (!out_)
        throw EStoreError("写入文件" + target_.string() + "失败（磁盘已满或无法写入）");
}

void TAtomicFileWriter::Flush() {
    WriteAll(buf_.data(), bufLen_);
    bufLen_ = 0;
}

void TAtomicFileWriter::Write(const void* src, std::size_t n) {
    const char* p = static_cast<const char*>(src);
    pos_ += static_cast<std::int64_t>(n);
    if (bufLen_ + n > buf_.size()) {
        Flush();
        if (n >= buf_.size()) {
            WriteAll(p, n);
            return;
        }
    }
    std::memcpy(buf_.data() + bufLen_, p, n);
    bufLen_ += n;
}

void TAtomicFileWriter::Commit() {
    // What is still buffered goes out in two halves, so that a save can be
    // stopped with part of the file on disk (platform::SaveStep).
    const std::size_t half = bufLen_ / 2;
    WriteAll(buf_.data(), half);
    out_.flush();
    if (!out_ || !platform::SaveStepOk("half written"))
        throw EStoreError("写入文件" + target_.string() + "失败");
    WriteAll(buf_.data() + half, bufLen_ - half);
    bufLen_ = 0;
    out_.close();
    if (!out_ || !platform::SaveStepOk("written") || !platform::SyncFile(temp_))
        throw EStoreError("写入文件" + target_.string() + "失败");
    std::error_code ec;
    fs::permissions(target_, fs::perms::owner_write, fs::perm_options::add, ec);
    if (!platform::ReplaceFile(temp_, target_))
        throw EStoreError("无法替换文件" + target_.string());
    committed_ = true;
}

} // namespace kv
