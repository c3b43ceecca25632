#include "store/uKVStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kv {
namespace {

constexpr std::size_t kBufferSize = 1 << 20;

std::string ErrnoText(int err) {
    return std::strerror(err);
}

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
    fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        throw EStoreError("无法打开文件" + file.string() + "：" + ErrnoText(errno));
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        ::close(fd_);
        throw EStoreError("无法读取文件" + file.string());
    }
    size_ = st.st_size;
    buf_.resize(kBufferSize);
}

TFileReader::~TFileReader() {
    if (fd_ >= 0)
        ::close(fd_);
}

void TFileReader::Fill() {
    bufStart_ = pos_;
    bufLen_ = 0;
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(
        static_cast<std::int64_t>(buf_.size()), std::max<std::int64_t>(0, size_ - pos_)));
    while (bufLen_ < want) {
        ssize_t n = ::pread(fd_, buf_.data() + bufLen_, want - bufLen_,
                            bufStart_ + static_cast<std::int64_t>(bufLen_));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw EStoreError("读取文件" + file_.string() + "失败");
        bufLen_ += static_cast<std::size_t>(n);
    }
}

void TFileReader::Read(void* dst, std::size_t n) {
    if (pos_ < 0 || pos_ + static_cast<std::int64_t>(n) > size_)
        throw EStoreError("读取数据时遇到文件结尾");
    auto* out = static_cast<char*>(dst);
    while (n > 0) {
        if (pos_ < bufStart_ || pos_ >= bufStart_ + static_cast<std::int64_t>(bufLen_)) {
            // Large reads skip the buffer.
            if (n >= buf_.size()) {
                std::size_t done = 0;
                while (done < n) {
                    ssize_t r = ::pread(fd_, out + done, n - done, pos_ + static_cast<std::int64_t>(done));
                    if (r < 0 && errno == EINTR)
                        continue;
                    if (r <= 0)
                        throw EStoreError("读取文件" + file_.string() + "失败");
                    done += static_cast<std::size_t>(r);
                }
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
    std::vector<char> chunk(std::min<std::int64_t>(n, static_cast<std::int64_t>(kBufferSize)));
    while (n > 0) {
        const std::size_t take = static_cast<std::size_t>(std::min<std::int64_t>(n, static_cast<std::int64_t>(chunk.size())));
        Read(chunk.data(), take);
        out.Write(chunk.data(), take);
        n -= static_cast<std::int64_t>(take);
    }
}

TAtomicFileWriter::TAtomicFileWriter(const fs::path& target) : target_(target) {
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::random_device rd;
    temp_ = dir / ("." + target.filename().string() + "." + std::to_string(rd()) + ".tmp");
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ < 0)
        throw EStoreError("无法写入文件" + target.string() + "：" + ErrnoText(errno));
    buf_.resize(kBufferSize * 4);
}

TAtomicFileWriter::~TAtomicFileWriter() {
    if (fd_ >= 0) {
        ::close(fd_);
        std::error_code ec;
        fs::remove(temp_, ec);
    }
}

void TAtomicFileWriter::WriteAll(const char* p, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        ssize_t w = ::write(fd_, p + done, n - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            throw EStoreError("写入文件" + target_.string() + "失败：" + ErrnoText(errno));
        done += static_cast<std::size_t>(w);
    }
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
    Flush();
    if (::fsync(fd_) != 0)
        throw EStoreError("写入文件" + target_.string() + "失败：" + ErrnoText(errno));
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        std::error_code ec;
        fs::remove(temp_, ec);
        throw EStoreError("写入文件" + target_.string() + "失败");
    }
    std::error_code ec;
    fs::permissions(target_, fs::perms::owner_write, fs::perm_options::add, ec);
    fs::rename(temp_, target_, ec);
    if (ec) {
        fs::remove(temp_, ec);
        throw EStoreError("无法替换文件" + target_.string());
    }
}

} // namespace kv
