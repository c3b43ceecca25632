// Archives: the zip-format reader and writer (the standard signatures and
// the program's own, with their encryption), sharing the stream and
// checksum code.
#include "core/u_Archive.h"

#include "platform/FileSystem.h"

#include "core/u_Codec.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>
#include <zlib.h>

namespace kv {
namespace fs = std::filesystem;

namespace {

// 0xFFFFFFFF in a size or offset field announces ZIP64 to other readers, so
// the largest value this format can carry is one less.
constexpr std::uint64_t kMaxField = 0xFFFFFFFEu;
constexpr std::size_t kMaxEntries = 0xFFFF;
constexpr std::uint64_t kMaxReadEntry = 64ull << 20;
constexpr std::size_t kChunk = 64 * 1024;

constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagDescriptor = 0x0008;
constexpr std::uint16_t kFlagStrongEncryption = 0x0040;
constexpr std::uint16_t kFlagUtf8 = 0x0800;

constexpr std::uint16_t kVersion = 20; // 2.0, host 0 (DOS)
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kCryptHeaderSize = 12;
constexpr std::uint32_t kZip64Locator = 0x07064B50;
constexpr std::uint16_t kUnicodePathField = 0x7075;

constexpr std::uint32_t kDosReadOnly = 0x01;
constexpr std::uint32_t kDosFolder = 0x10;
constexpr std::uint32_t kDosArchive = 0x20;

// ---- small helpers -------------------------------------------------------

std::string PathText(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

fs::path Utf8Path(std::string_view s) {
    return fs::path(std::u8string(s.begin(), s.end()));
}

void Put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void Put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint16_t Get16(const char* p) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) |
                                      static_cast<unsigned char>(p[1]) << 8);
}

std::uint32_t Get32(const char* p) {
    return static_cast<std::uint32_t>(Get16(p)) | static_cast<std::uint32_t>(Get16(p + 2)) << 16;
}

// A sibling of `target` to write into first, so that the target only ever
// appears complete.
fs::path TempSibling(const fs::path& target, std::random_device&) {
    return platform::TempPathBeside(target);
}

// ---- messages ------------------------------------------------------------

EArchiveError NotAnArchive(const fs::path& file) {
    return EArchiveError("不是有效的压缩文件：" + PathText(file));
}

EArchiveError Corrupt(const fs::path& file, const std::string& detail) {
    return EArchiveError("压缩文件已损坏（" + detail + "）：" + PathText(file));
}

EArchiveError CannotRead(const fs::path& file) {
    return EArchiveError("无法读取文件：" + PathText(file));
}

EArchiveError CannotWrite(const fs::path& file) {
    return EArchiveError("无法写入文件：" + PathText(file));
}

// ---- traditional PKWARE encryption ---------------------------------------

const std::array<std::uint32_t, 256>& CrcTable() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

class TZipCrypto {
public:
    explicit TZipCrypto(std::string_view password) {
        for (char c : password)
            Update(static_cast<unsigned char>(c));
    }

    void Encrypt(char* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            const auto plain = static_cast<unsigned char>(p[i]);
            p[i] = static_cast<char>(plain ^ Stream());
            Update(plain);
        }
    }

    void Decrypt(char* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            const auto plain =
                static_cast<unsigned char>(static_cast<unsigned char>(p[i]) ^ Stream());
            p[i] = static_cast<char>(plain);
            Update(plain);
        }
    }

private:
    static std::uint32_t Crc(std::uint32_t key, unsigned char c) {
        return CrcTable()[(key ^ c) & 0xFF] ^ (key >> 8);
    }
    unsigned char Stream() const {
        const std::uint32_t t = (k2_ | 2) & 0xFFFF;
        return static_cast<unsigned char>(((t * (t ^ 1)) >> 8) & 0xFF);
    }
    void Update(unsigned char c) {
        k0_ = Crc(k0_, c);
        k1_ = (k1_ + (k0_ & 0xFF)) * 134775813u + 1;
        k2_ = Crc(k2_, static_cast<unsigned char>(k1_ >> 24));
    }

    std::uint32_t k0_ = 0x12345678;
    std::uint32_t k1_ = 0x23456789;
    std::uint32_t k2_ = 0x34567890;
};

// The byte forms a password may have been encrypted with: GBK first (what
// the program writes, and what Windows tools use), then the UTF-8 text.
std::vector<std::string> PasswordForms(const std::string& password) {
    std::vector<std::string> forms;
    std::string gbk = Utf8ToGbk(password);
    if (GbkToUtf8(gbk) == password)
        forms.push_back(std::move(gbk));
    if (forms.empty() || forms.front() != password)
        forms.push_back(password);
    return forms;
}

// ---- DOS date and time ---------------------------------------------------

struct TDosTime {
    std::uint16_t time = 0;
    std::uint16_t date = (1 << 5) | 1; // 1980-01-01, the earliest DOS date
};

TDosTime ToDos(std::time_t t) {
    std::tm tm{};
#ifdef _WIN32
    if (localtime_s(&tm, &t) != 0)
        return {};
#else
    if (!localtime_r(&t, &tm))
        return {};
#endif
    const int year = tm.tm_year + 1900;
    if (year < 1980)
        return {};
    if (year > 2107)
        return {0xBF7D, 0xFF9F}; // 2107-12-31 23:59:58
    TDosTime d;
    d.time = static_cast<std::uint16_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    d.date = static_cast<std::uint16_t>((year - 1980) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
    return d;
}

struct TDosFields {
    int year, month, day, hour, minute, second;
};

std::optional<TDosFields> SplitDos(std::uint16_t time, std::uint16_t date) {
    TDosFields f{1980 + (date >> 9), (date >> 5) & 15, date & 31,
                 time >> 11,         (time >> 5) & 63, (time & 31) * 2};
    const std::chrono::year_month_day ymd{std::chrono::year(f.year),
                                          std::chrono::month(static_cast<unsigned>(f.month)),
                                          std::chrono::day(static_cast<unsigned>(f.day))};
    if (!ymd.ok() || f.hour > 23 || f.minute > 59 || f.second > 59)
        return std::nullopt;
    return f;
}

std::int64_t DosAsUtc(std::uint16_t time, std::uint16_t date) {
    using namespace std::chrono;
    const auto f = SplitDos(time, date);
    if (!f)
        return 0;
    const sys_seconds tp = sys_days(year_month_day(year(f->year), month(f->month), day(f->day))) +
                           hours(f->hour) + minutes(f->minute) + seconds(f->second);
    return tp.time_since_epoch().count();
}

// DOS times are local times; this is the instant they stand for here.
std::optional<std::time_t> DosAsLocal(std::uint16_t time, std::uint16_t date) {
    const auto f = SplitDos(time, date);
    if (!f)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = f->year - 1900;
    tm.tm_mon = f->month - 1;
    tm.tm_mday = f->day;
    tm.tm_hour = f->hour;
    tm.tm_min = f->minute;
    tm.tm_sec = f->second;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1))
        return std::nullopt;
    return t;
}

std::time_t ToTimeT(fs::file_time_type ft) {
    using namespace std::chrono;
    return system_clock::to_time_t(time_point_cast<system_clock::duration>(file_clock::to_sys(ft)));
}

fs::file_time_type ToFileTime(std::time_t t) {
    using namespace std::chrono;
    return time_point_cast<fs::file_time_type::duration>(
        file_clock::from_sys(system_clock::from_time_t(t)));
}

// ---- names ---------------------------------------------------------------

// Names the archive may hold but that must never reach the disk: absolute
// names, drive prefixes (any ':' - on Windows it also opens a data stream),
// parent references and NUL bytes that would cut the name short.
bool IsSafeName(std::string_view name) {
    if (name.empty() || name.front() == '/')
        return false;
    if (name.find('\0') != std::string_view::npos || name.find(':') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        if (name.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

std::string BareName(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

std::optional<std::string> UnicodePathName(std::string_view extra, std::string_view rawName) {
    std::size_t pos = 0;
    while (pos + 4 <= extra.size()) {
        const std::uint16_t id = Get16(extra.data() + pos);
        const std::uint16_t len = Get16(extra.data() + pos + 2);
        if (pos + 4 + len > extra.size())
            break;
        const std::string_view data = extra.substr(pos + 4, len);
        // The field only counts while it still describes the name beside it.
        if (id == kUnicodePathField && data.size() >= 5 && data[0] == 1) {
            const auto crc =
                static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(rawName.data()),
                                                 static_cast<uInt>(rawName.size())));
            const std::string_view utf8 = data.substr(5);
            if (Get32(data.data() + 1) == crc && IsValidUtf8(utf8))
                return std::string(utf8);
        }
        pos += 4 + len;
    }
    return std::nullopt;
}

std::string DecodeName(const std::string& raw, std::uint16_t flags, std::string_view extra) {
    std::string name;
    if (flags & kFlagUtf8)
        name = IsValidUtf8(raw) ? raw : GbkToUtf8(raw);
    else if (auto unicode = UnicodePathName(extra, raw))
        name = std::move(*unicode);
    else if (IsValidUtf8(raw))
        name = raw; // names written on Linux without the flag; GBK names are rarely valid UTF-8
    else
        name = GbkToUtf8(raw);
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// ---- data sources for the writer -----------------------------------------

class TSource {
public:
    virtual ~TSource() = default;
    virtual void Rewind() = 0;
    virtual std::size_t Read(char* buf, std::size_t n) = 0; // 0 at the end
};

class TFileSource : public TSource {
public:
    explicit TFileSource(const fs::path& path) : path_(path), in_(path, std::ios::binary) {
        if (!in_)
            throw CannotRead(path_);
    }
    void Rewind() override {
        in_.clear();
        in_.seekg(0);
        if (!in_)
            throw CannotRead(path_);
    }
    std::size_t Read(char* buf, std::size_t n) override {
        in_.read(buf, static_cast<std::streamsize>(n));
        if (in_.bad())
            throw CannotRead(path_);
        return static_cast<std::size_t>(in_.gcount());
    }

private:
    fs::path path_;
    std::ifstream in_;
};

class TMemorySource : public TSource {
public:
    explicit TMemorySource(std::string_view data) : data_(data) {}
    void Rewind() override { pos_ = 0; }
    std::size_t Read(char* buf, std::size_t n) override {
        n = std::min(n, data_.size() - pos_);
        std::memcpy(buf, data_.data() + pos_, n);
        pos_ += n;
        return n;
    }

private:
    std::string_view data_;
    std::size_t pos_ = 0;
};

class TPercent {
public:
    TPercent(const TArchiveProgress& progress, const std::string& name, std::uint64_t total)
        : progress_(progress), name_(name), total_(total) {}
    void Report(std::uint64_t done) {
        if (!progress_)
            return;
        const int percent =
            total_ == 0 ? 100 : static_cast<int>(std::min<std::uint64_t>(100, done * 100 / total_));
        if (percent != last_) {
            last_ = percent;
            progress_(name_, percent);
        }
    }
    void Finish() { Report(total_); }

private:
    const TArchiveProgress& progress_;
    const std::string& name_;
    std::uint64_t total_;
    int last_ = -1;
};

struct TDeflater {
    z_stream z{};
    explicit TDeflater(int level) {
        if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw EArchiveError("无法初始化压缩");
    }
    ~TDeflater() { deflateEnd(&z); }
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;
};

struct TInflater {
    z_stream z{};
    TInflater() {
        if (inflateInit2(&z, -15) != Z_OK)
            throw EArchiveError("无法初始化解压");
    }
    ~TInflater() { inflateEnd(&z); }
    TInflater(const TInflater&) = delete;
    TInflater& operator=(const TInflater&) = delete;
};

struct TCentralRecord {
    std::string name; // bytes as stored
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    TDosTime when;
    std::uint32_t crc = 0;
    std::uint32_t packed = 0;
    std::uint32_t size = 0;
    std::uint32_t attributes = 0;
    std::uint32_t offset = 0;
};

} // namespace

// ==== writer ===============================================================

struct TArchiveWriter::Impl {
    fs::path target;
    fs::path temp;
    TArchiveSignatures sig;
    std::random_device random;
    std::ofstream out;
    std::uint64_t end = 0; // where the next record goes; a failed entry is rolled back to it
    std::vector<TCentralRecord> records;
    bool committed = false;

    void Write(const char* p, std::size_t n) {
        out.write(p, static_cast<std::streamsize>(n));
        if (!out)
            throw CannotWrite(target);
    }

    void Seek(std::uint64_t pos) {
        out.seekp(static_cast<std::streamoff>(pos));
        if (!out)
            throw CannotWrite(target);
    }

    void AddEntry(TSource* source, const std::string& entryName, const TAddOptions& options,
                  TDosTime when, std::uint32_t attributes, std::uint64_t expectedSize,
                  const std::string& what);
    void WriteEntry(TSource* source, TCentralRecord& r, const TAddOptions& options,
                    const std::string& displayName, std::uint64_t expectedSize,
                    const std::string& what);
};

void TArchiveWriter::Impl::AddEntry(TSource* source, const std::string& entryName,
                                    const TAddOptions& options, TDosTime when,
                                    std::uint32_t attributes, std::uint64_t expectedSize,
                                    const std::string& what) {
    if (committed)
        throw EArchiveError("压缩文件已经保存，不能再添加文件：" + PathText(target));
    if (records.size() >= kMaxEntries)
        throw EArchiveError("压缩文件中的文件不能超过 65535 个：" + PathText(target));

    std::string name = entryName;
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.empty())
        throw EArchiveError("压缩文件中的文件名不能为空");
    if (!IsValidUtf8(name))
        throw EArchiveError("文件名不是有效的文本：" + what);

    TCentralRecord r;
    r.when = when;
    r.attributes = attributes;
    // GBK keeps the names readable for the Windows tools this format meets;
    // only names GBK cannot hold go out as flagged UTF-8.
    std::string gbk = Utf8ToGbk(name);
    if (GbkToUtf8(gbk) == name) {
        r.name = std::move(gbk);
    } else {
        r.name = name;
        r.flags |= kFlagUtf8;
    }
    if (r.name.size() > 0xFFFF)
        throw EArchiveError("文件名太长：" + name);

    if (end > kMaxField)
        throw EArchiveError("压缩文件超过 4 GB：" + PathText(target));

    try {
        WriteEntry(source, r, options, name, expectedSize, what);
    } catch (...) {
        // Leave the archive as it was before this entry; later entries
        // overwrite the abandoned bytes and Commit() trims what is left.
        out.clear();
        out.seekp(static_cast<std::streamoff>(end));
        throw;
    }
    records.push_back(std::move(r));
}

void TArchiveWriter::Impl::WriteEntry(TSource* source, TCentralRecord& r,
                                      const TAddOptions& options, const std::string& displayName,
                                      std::uint64_t expectedSize, const std::string& what) {
    const bool folder = r.name.back() == '/';
    TPercent percent(options.progress, displayName, 2 * expectedSize);
    percent.Report(0);
    std::vector<char> in(kChunk);

    // Pass 1: the CRC goes into the local header, so no data descriptor is needed.
    std::uint64_t size = 0;
    auto crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    if (source) {
        source->Rewind();
        while (std::size_t n = source->Read(in.data(), in.size())) {
            size += n;
            if (size > kMaxField)
                throw EArchiveError("文件太大（超过 4 GB），不能压缩：" + what);
            crc = static_cast<std::uint32_t>(
                crc32(crc, reinterpret_cast<const Bytef*>(in.data()), static_cast<uInt>(n)));
            percent.Report(size);
        }
    }
    if (folder && size != 0)
        throw EArchiveError("文件夹不能带有数据：" + displayName);

    const int level = std::clamp(options.level, 0, 9);
    const bool encrypt = !options.password.empty() && !folder;
    r.method = (folder || size == 0 || level == 0) ? 0 : 8;
    if (encrypt)
        r.flags |= kFlagEncrypted;
    r.crc = crc;
    r.size = static_cast<std::uint32_t>(size);
    r.offset = static_cast<std::uint32_t>(end);

    std::string header;
    Put32(header, sig.localHeader);
    Put16(header, kVersion);
    Put16(header, r.flags);
    Put16(header, r.method);
    Put16(header, r.when.time);
    Put16(header, r.when.date);
    Put32(header, r.crc);
    Put32(header, 0); // compressed size, patched below
    Put32(header, r.size);
    Put16(header, static_cast<std::uint16_t>(r.name.size()));
    Put16(header, 0);
    header += r.name;
    Seek(end);
    Write(header.data(), header.size());

    std::optional<TZipCrypto> crypto;
    std::uint64_t packed = 0;
    const auto emit = [&](char* p, std::size_t n) {
        if (n == 0)
            return;
        if (crypto)
            crypto->Encrypt(p, n);
        packed += n;
        if (end + header.size() + packed > kMaxField)
            throw EArchiveError("压缩文件超过 4 GB：" + PathText(target));
        Write(p, n);
    };

    if (encrypt) {
        crypto.emplace(PasswordForms(options.password).front());
        std::array<char, kCryptHeaderSize> head{};
        for (std::size_t i = 0; i + 1 < head.size(); ++i)
            head[i] = static_cast<char>(random() & 0xFF);
        head.back() = static_cast<char>(crc >> 24);
        emit(head.data(), head.size());
    }

    // Pass 2: compress, encrypt, write; the file must not have changed meanwhile.
    std::uint64_t size2 = 0;
    auto crc2 = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    if (source) {
        source->Rewind();
        const auto readChunk = [&]() {
            const std::size_t n = source->Read(in.data(), in.size());
            size2 += n;
            crc2 = static_cast<std::uint32_t>(
                crc32(crc2, reinterpret_cast<const Bytef*>(in.data()), static_cast<uInt>(n)));
            percent.Report(size + size2);
            return n;
        };
        if (r.method == 0) {
            while (std::size_t n = readChunk())
                emit(in.data(), n);
        } else {
            TDeflater deflater(level);
            z_stream& z = deflater.z;
            std::vector<char> outBuf(kChunk);
            int flush = Z_NO_FLUSH;
            do {
                const std::size_t n = readChunk();
                flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
                z.next_in = reinterpret_cast<Bytef*>(in.data());
                z.avail_in = static_cast<uInt>(n);
                do {
                    z.next_out = reinterpret_cast<Bytef*>(outBuf.data());
                    z.avail_out = static_cast<uInt>(outBuf.size());
                    if (deflate(&z, flush) == Z_STREAM_ERROR)
                        throw EArchiveError("压缩失败：" + what);
                    emit(outBuf.data(), outBuf.size() - z.avail_out);
                } while (z.avail_out == 0);
            } while (flush != Z_FINISH);
        }
    }
    if (size2 != size || crc2 != crc)
        throw EArchiveError("文件在压缩过程中被修改：" + what);

    r.packed = static_cast<std::uint32_t>(packed);
    std::string patch;
    Put32(patch, r.packed);
    Seek(end + 18);
    Write(patch.data(), patch.size());
    end += header.size() + packed;
    Seek(end);
    percent.Finish();
}

TArchiveWriter::TArchiveWriter(const fs::path& target, TArchiveSignatures sig) : d_(new Impl) {
    d_->target = target;
    d_->sig = sig;
    if (target.filename().empty()) {
        delete d_;
        throw EArchiveError("压缩文件名无效：" + PathText(target));
    }
    d_->temp = TempSibling(target, d_->random);
    d_->out.open(d_->temp, std::ios::binary | std::ios::out | std::ios::trunc);
    if (!d_->out || !platform::SaveStepOk("temp created")) {
        d_->out.close();
        std::error_code ec;
        fs::remove(d_->temp, ec);
        delete d_;
        throw EArchiveError("无法创建压缩文件：" + PathText(target));
    }
}

TArchiveWriter::~TArchiveWriter() {
    if (!d_->committed) {
        d_->out.close();
        std::error_code ec;
        fs::remove(d_->temp, ec);
    }
    delete d_;
}

void TArchiveWriter::AddFile(const fs::path& source, const std::string& entryName,
                             const TAddOptions& options) {
    const std::string what = PathText(source);
    std::error_code ec;
    const fs::file_status status = fs::status(source, ec);
    if (ec || !fs::is_regular_file(status))
        throw EArchiveError("找不到文件：" + what);
    const std::uintmax_t size = fs::file_size(source, ec);
    if (ec)
        throw CannotRead(source);
    if (size > kMaxField)
        throw EArchiveError("文件太大（超过 4 GB），不能压缩：" + what);
    TDosTime when;
    const fs::file_time_type mtime = fs::last_write_time(source, ec);
    when = ToDos(ec ? std::time(nullptr) : ToTimeT(mtime));
    const bool writable = (status.permissions() & fs::perms::owner_write) != fs::perms::none;
    TFileSource in(source);
    d_->AddEntry(&in, entryName, options, when, writable ? kDosArchive : kDosReadOnly, size, what);
}

void TArchiveWriter::AddData(const std::string& data, const std::string& entryName,
                             const TAddOptions& options) {
    TMemorySource in(data);
    const bool folder = !entryName.empty() && (entryName.back() == '/' || entryName.back() == '\\');
    d_->AddEntry(&in, entryName, options, ToDos(std::time(nullptr)),
                 folder ? kDosFolder : kDosArchive, data.size(), entryName);
}

void TArchiveWriter::AddFolder(const fs::path& folder, bool storeFolders,
                               const TAddOptions& options) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        throw EArchiveError("找不到文件夹：" + PathText(folder));
    std::vector<std::pair<std::string, fs::path>> files; // relative name, full path
    try {
        for (const auto& item : fs::recursive_directory_iterator(folder)) {
            if (!item.is_regular_file())
                continue;
            // The archive being written may sit inside the folder.
            if (fs::equivalent(item.path(), d_->temp, ec))
                continue;
            files.emplace_back(PathText(item.path().lexically_relative(folder).generic_u8string()),
                               item.path());
        }
    } catch (const fs::filesystem_error& e) {
        throw EArchiveError("无法读取文件夹：" + PathText(e.path1().empty() ? folder : e.path1()));
    }
    std::sort(files.begin(), files.end());
    for (const auto& [relative, path] : files)
        AddFile(path, storeFolders ? relative : BareName(relative), options);
}

void TArchiveWriter::Commit() {
    Impl& d = *d_;
    if (d.committed)
        throw EArchiveError("压缩文件已经保存：" + PathText(d.target));

    std::string central;
    for (const TCentralRecord& r : d.records) {
        Put32(central, d.sig.centralHeader);
        Put16(central, kVersion); // made by
        Put16(central, kVersion); // needed
        Put16(central, r.flags);
        Put16(central, r.method);
        Put16(central, r.when.time);
        Put16(central, r.when.date);
        Put32(central, r.crc);
        Put32(central, r.packed);
        Put32(central, r.size);
        Put16(central, static_cast<std::uint16_t>(r.name.size()));
        Put16(central, 0); // extra
        Put16(central, 0); // comment
        Put16(central, 0); // disk
        Put16(central, 0); // internal attributes
        Put32(central, r.attributes);
        Put32(central, r.offset);
        central += r.name;
    }
    const std::uint64_t finalSize = d.end + central.size() + kEndSize;
    if (finalSize > kMaxField)
        throw EArchiveError("压缩文件超过 4 GB：" + PathText(d.target));

    std::string tail;
    Put32(tail, d.sig.endOfCentralDir);
    Put16(tail, 0);
    Put16(tail, 0);
    Put16(tail, static_cast<std::uint16_t>(d.records.size()));
    Put16(tail, static_cast<std::uint16_t>(d.records.size()));
    Put32(tail, static_cast<std::uint32_t>(central.size()));
    Put32(tail, static_cast<std::uint32_t>(d.end));
    Put16(tail, 0);

    d.Seek(d.end);
    d.Write(central.data(), central.size());
    // A save stopped here leaves an archive without its end record
    // (platform::SaveStep).
    d.out.flush();
    if (d.out.fail() || !platform::SaveStepOk("half written"))
        throw CannotWrite(d.target);
    d.Write(tail.data(), tail.size());
    d.out.flush();
    d.out.close();
    if (d.out.fail() || !platform::SaveStepOk("written"))
        throw CannotWrite(d.target);
    std::error_code ec;
    // A rolled-back entry may have left bytes past the end record.
    if (fs::file_size(d.temp, ec) != finalSize)
        fs::resize_file(d.temp, finalSize, ec);
    if (ec || !platform::SyncFile(d.temp) || !platform::ReplaceFile(d.temp, d.target))
        throw EArchiveError("无法保存压缩文件：" + PathText(d.target));
    d.committed = true;
}

// ==== reader ===============================================================

namespace {

struct TLocation {
    std::uint16_t flags = 0;
    std::uint32_t offset = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
};

using TSink = std::function<void(const char*, std::size_t)>;

} // namespace

struct TArchiveReader::Impl {
    fs::path file;
    TArchiveSignatures sig;
    std::ifstream in;
    std::uint64_t fileSize = 0;
    std::uint64_t centralOffset = 0; // entry data must end before it
    std::vector<TArchiveEntry> entries;
    std::vector<TLocation> locations;
    std::random_device random;

    void ReadAt(std::uint64_t offset, char* buf, std::size_t n) {
        if (offset > fileSize || n > fileSize - offset)
            throw EArchiveError("压缩文件不完整或已损坏：" + PathText(file));
        in.clear();
        in.seekg(static_cast<std::streamoff>(offset));
        in.read(buf, static_cast<std::streamsize>(n));
        if (!in || static_cast<std::size_t>(in.gcount()) != n)
            throw CannotRead(file);
    }

    void Open();
    std::size_t Find(const std::string& name) const;

    struct TOpened {
        std::uint64_t dataStart = 0;
        std::uint64_t remaining = 0;
        std::optional<TZipCrypto> crypto;
    };
    TOpened OpenEntry(std::size_t index, const std::string& password);
    void Extract(std::size_t index, const std::string& password, const TArchiveProgress& progress,
                 const TSink& sink);
    void ExtractToFile(std::size_t index, const fs::path& target, const TExtractOptions& options);
};

void TArchiveReader::Impl::Open() {
    in.open(file, std::ios::binary);
    std::error_code ec;
    fileSize = fs::file_size(file, ec);
    if (!in || ec)
        throw EArchiveError("无法打开文件：" + PathText(file));
    if (fileSize < kEndSize)
        throw NotAnArchive(file);

    // The end record sits in the last 22 bytes plus at most a 65535-byte comment.
    const std::size_t tailSize =
        static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, 0xFFFF + kEndSize));
    const std::uint64_t tailStart = fileSize - tailSize;
    std::string tail(tailSize, '\0');
    ReadAt(tailStart, tail.data(), tail.size());
    std::optional<std::size_t> found;
    for (std::size_t i = tailSize - kEndSize + 1; i-- > 0;) {
        const char* p = tail.data() + i;
        if (Get32(p) == sig.endOfCentralDir && i + kEndSize + Get16(p + 20) <= tailSize) {
            found = i;
            break;
        }
    }
    if (!found) {
        // Tell an archive cut short from a file that never was one.
        char head[4];
        ReadAt(0, head, sizeof head);
        if (Get32(head) == sig.localHeader)
            throw EArchiveError("压缩文件不完整或已损坏：" + PathText(file));
        throw NotAnArchive(file);
    }
    const char* e = tail.data() + *found;
    const std::uint64_t endPos = tailStart + *found;
    const std::uint16_t disk = Get16(e + 4);
    const std::uint16_t centralDisk = Get16(e + 6);
    const std::uint16_t countHere = Get16(e + 8);
    const std::uint16_t count = Get16(e + 10);
    const std::uint32_t centralSize = Get32(e + 12);
    const std::uint32_t centralStart = Get32(e + 16);
    if (disk != 0 || centralDisk != 0 || countHere != count)
        throw EArchiveError("不支持分卷压缩文件：" + PathText(file));
    char locator[4] = {};
    if (endPos >= 20)
        ReadAt(endPos - 20, locator, sizeof locator);
    if (centralSize == 0xFFFFFFFF || centralStart == 0xFFFFFFFF || Get32(locator) == kZip64Locator)
        throw EArchiveError("不支持超过 4 GB 或多于 65535 个文件的压缩文件：" + PathText(file));
    if (static_cast<std::uint64_t>(centralStart) + centralSize > endPos)
        throw Corrupt(file, "文件目录超出文件范围");
    if (static_cast<std::uint64_t>(count) * kCentralSize > centralSize)
        throw Corrupt(file, "文件目录不完整");
    centralOffset = centralStart;

    std::string central(centralSize, '\0');
    ReadAt(centralStart, central.data(), central.size());
    entries.reserve(count);
    locations.reserve(count);
    std::size_t pos = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (pos + kCentralSize > central.size())
            throw Corrupt(file, "文件目录不完整");
        const char* p = central.data() + pos;
        if (Get32(p) != sig.centralHeader)
            throw Corrupt(file, "文件目录不完整");
        const std::uint16_t madeBy = Get16(p + 4);
        TLocation loc;
        loc.flags = Get16(p + 8);
        TArchiveEntry entry;
        entry.method = Get16(p + 10);
        loc.time = Get16(p + 12);
        loc.date = Get16(p + 14);
        entry.crc32 = Get32(p + 16);
        entry.packedSize = Get32(p + 20);
        entry.size = Get32(p + 24);
        const std::size_t nameLen = Get16(p + 28);
        const std::size_t extraLen = Get16(p + 30);
        const std::size_t commentLen = Get16(p + 32);
        const std::uint32_t attributes = Get32(p + 38);
        loc.offset = Get32(p + 42);
        if (pos + kCentralSize + nameLen + extraLen + commentLen > central.size())
            throw Corrupt(file, "文件目录不完整");
        if (entry.packedSize == 0xFFFFFFFF || entry.size == 0xFFFFFFFF || loc.offset == 0xFFFFFFFF)
            throw EArchiveError("不支持超过 4 GB 的压缩文件：" + PathText(file));
        if (loc.offset + kLocalSize + entry.packedSize > centralOffset)
            throw Corrupt(file, "文件数据超出文件范围");

        const std::string raw(p + kCentralSize, nameLen);
        const std::string_view extra(p + kCentralSize + nameLen, extraLen);
        entry.name = DecodeName(raw, loc.flags, extra);
        entry.encrypted = (loc.flags & kFlagEncrypted) != 0;
        entry.isFolder = !entry.name.empty() && entry.name.back() == '/';
        const std::uint32_t unixMode = attributes >> 16;
        entry.readOnly = (attributes & kDosReadOnly) != 0 ||
                         ((madeBy >> 8) == 3 && unixMode != 0 && (unixMode & 0200) == 0);
        entry.modified = DosAsUtc(loc.time, loc.date);
        entries.push_back(std::move(entry));
        locations.push_back(loc);
        pos += kCentralSize + nameLen + extraLen + commentLen;
    }
}

std::size_t TArchiveReader::Impl::Find(const std::string& name) const {
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name == name)
            return i;
    throw EArchiveError("压缩文件中没有“" + name + "”：" + PathText(file));
}

// Checks the local header and the password; leaves the stream at the data.
TArchiveReader::Impl::TOpened TArchiveReader::Impl::OpenEntry(std::size_t index,
                                                              const std::string& password) {
    const TArchiveEntry& e = entries[index];
    const TLocation& loc = locations[index];
    if (e.method != 0 && e.method != 8)
        throw EArchiveError("不支持的压缩方式（" + std::to_string(e.method) + "）：" + e.name);
    if (loc.flags & kFlagStrongEncryption)
        throw EArchiveError("不支持的加密方式：" + e.name);

    char local[kLocalSize];
    ReadAt(loc.offset, local, sizeof local);
    if (Get32(local) != sig.localHeader)
        throw Corrupt(file, "文件头无效：" + e.name);
    TOpened o;
    o.dataStart = loc.offset + kLocalSize + Get16(local + 26) + Get16(local + 28);
    o.remaining = e.packedSize;
    if (o.dataStart + o.remaining > centralOffset)
        throw Corrupt(file, "文件数据超出文件范围：" + e.name);

    if (e.encrypted) {
        if (password.empty())
            throw EArchiveError("“" + e.name + "”已加密，需要输入密码");
        if (o.remaining < kCryptHeaderSize)
            throw Corrupt(file, "加密头不完整：" + e.name);
        char head[kCryptHeaderSize];
        ReadAt(o.dataStart, head, sizeof head);
        // With a data descriptor the CRC was not known when the header was
        // made, so the check byte comes from the time instead.
        const auto check = static_cast<unsigned char>(
            (loc.flags & kFlagDescriptor) ? Get16(local + 10) >> 8 : e.crc32 >> 24);
        for (const std::string& form : PasswordForms(password)) {
            TZipCrypto crypto(form);
            char copy[kCryptHeaderSize];
            std::memcpy(copy, head, sizeof copy);
            crypto.Decrypt(copy, sizeof copy);
            if (static_cast<unsigned char>(copy[kCryptHeaderSize - 1]) == check) {
                o.crypto = crypto;
                break;
            }
        }
        if (!o.crypto)
            throw EArchiveError("密码错误，无法解压“" + e.name + "”");
        o.dataStart += kCryptHeaderSize;
        o.remaining -= kCryptHeaderSize;
    }
    in.clear();
    in.seekg(static_cast<std::streamoff>(o.dataStart));
    if (!in)
        throw CannotRead(file);
    return o;
}

void TArchiveReader::Impl::Extract(std::size_t index, const std::string& password,
                                   const TArchiveProgress& progress, const TSink& sink) {
    const TArchiveEntry& e = entries[index];
    TOpened o = OpenEntry(index, password);
    TPercent percent(progress, e.name, o.remaining);
    percent.Report(0);
    // A CRC mismatch on an encrypted entry may also be a wrong password that
    // passed the one-byte check.
    const auto bad = [&]() {
        return e.encrypted ? EArchiveError("密码错误或压缩文件已损坏：" + e.name)
                           : Corrupt(file, "校验失败：" + e.name);
    };

    const std::uint64_t packed = o.remaining;
    std::vector<char> buf(kChunk);
    std::uint64_t written = 0;
    auto crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    const auto emit = [&](const char* p, std::size_t n) {
        if (n == 0)
            return;
        if (n > e.size - written) // never write past the declared size
            throw bad();
        written += n;
        crc = static_cast<std::uint32_t>(
            crc32(crc, reinterpret_cast<const Bytef*>(p), static_cast<uInt>(n)));
        sink(p, n);
    };
    const auto readChunk = [&]() -> std::size_t {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), o.remaining));
        in.read(buf.data(), static_cast<std::streamsize>(n));
        if (static_cast<std::size_t>(in.gcount()) != n)
            throw CannotRead(file);
        if (o.crypto)
            o.crypto->Decrypt(buf.data(), n);
        o.remaining -= n;
        percent.Report(packed - o.remaining);
        return n;
    };

    if (e.method == 0) {
        while (o.remaining > 0) {
            const std::size_t n = readChunk();
            emit(buf.data(), n);
        }
    } else {
        TInflater inflater;
        z_stream& z = inflater.z;
        std::vector<char> out(kChunk);
        bool ended = false;
        while (!ended) {
            if (z.avail_in == 0 && o.remaining > 0) {
                const std::size_t n = readChunk();
                z.next_in = reinterpret_cast<Bytef*>(buf.data());
                z.avail_in = static_cast<uInt>(n);
            }
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            const int ret = inflate(&z, Z_NO_FLUSH);
            emit(out.data(), out.size() - z.avail_out);
            if (ret == Z_STREAM_END)
                ended = true;
            else if (ret != Z_OK && !(ret == Z_BUF_ERROR && z.avail_in == 0))
                throw bad();
            // Input used up and nothing left pending in zlib: the stream is cut short.
            else if (z.avail_in == 0 && o.remaining == 0 && z.avail_out != 0)
                throw bad();
        }
    }
    if (written != e.size || crc != e.crc32)
        throw bad();
    percent.Finish();
}

void TArchiveReader::Impl::ExtractToFile(std::size_t index, const fs::path& target,
                                         const TExtractOptions& options) {
    const TArchiveEntry& e = entries[index];
    std::error_code ec;
    if (!options.overwrite && fs::exists(fs::symlink_status(target, ec)))
        throw EArchiveError("文件已存在：" + PathText(target));
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path(), ec);
        if (ec)
            throw CannotWrite(target);
    }
    const fs::path temp = TempSibling(target, random);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            throw CannotWrite(target);
        try {
            Extract(index, options.password, options.progress, [&](const char* p, std::size_t n) {
                out.write(p, static_cast<std::streamsize>(n));
                if (!out)
                    throw CannotWrite(target);
            });
            out.close();
            if (out.fail())
                throw CannotWrite(target);
        } catch (...) {
            out.close();
            fs::remove(temp, ec);
            throw;
        }
    }
    if (options.keepAttributes) {
        const TLocation& loc = locations[index];
        if (const auto t = DosAsLocal(loc.time, loc.date))
            fs::last_write_time(temp, ToFileTime(*t), ec);
        if (e.readOnly)
            fs::permissions(
                temp, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                fs::perm_options::remove, ec);
    }
    fs::rename(temp, target, ec);
    if (ec && options.overwrite && fs::exists(target)) {
        // Windows does not rename over a read-only file.
        std::error_code ignored;
        fs::permissions(target, fs::perms::owner_write, fs::perm_options::add, ignored);
        fs::remove(target, ignored);
        fs::rename(temp, target, ec);
    }
    if (ec) {
        fs::remove(temp, ec);
        throw CannotWrite(target);
    }
}

TArchiveReader::TArchiveReader(const fs::path& file, TArchiveSignatures sig) : d_(new Impl) {
    d_->file = file;
    d_->sig = sig;
    try {
        d_->Open();
    } catch (...) {
        delete d_;
        throw;
    }
}

TArchiveReader::~TArchiveReader() {
    delete d_;
}

const std::vector<TArchiveEntry>& TArchiveReader::Entries() const {
    return d_->entries;
}

void TArchiveReader::ExtractAll(const fs::path& destination, const TExtractOptions& options) {
    struct TJob {
        std::size_t index;
        fs::path target;
    };
    std::vector<TJob> jobs;
    std::error_code ec;
    // Everything that can be refused is refused before the first byte is written.
    for (std::size_t i = 0; i < d_->entries.size(); ++i) {
        const TArchiveEntry& e = d_->entries[i];
        const std::string bare = BareName(e.name);
        if (!IsSafeName(e.name) || (!e.isFolder && bare == "."))
            throw EArchiveError("压缩文件中的路径不安全：" + e.name);
        if (e.isFolder) {
            if (options.recreateFolders)
                jobs.push_back({i, destination / Utf8Path(e.name)});
            continue;
        }
        fs::path target = destination / Utf8Path(options.recreateFolders ? e.name : bare);
        if (!options.overwrite && fs::exists(fs::symlink_status(target, ec)))
            throw EArchiveError("文件已存在：" + PathText(target));
        d_->OpenEntry(i, options.password);
        jobs.push_back({i, std::move(target)});
    }
    fs::create_directories(destination, ec);
    if (ec)
        throw CannotWrite(destination);
    for (const TJob& job : jobs) {
        if (d_->entries[job.index].isFolder) {
            fs::create_directories(job.target, ec);
            if (ec)
                throw CannotWrite(job.target);
        } else {
            d_->ExtractToFile(job.index, job.target, options);
        }
    }
}

void TArchiveReader::ExtractEntry(const std::string& name, const fs::path& target,
                                  const TExtractOptions& options) {
    const std::size_t index = d_->Find(name);
    if (d_->entries[index].isFolder) {
        std::error_code ec;
        fs::create_directories(target, ec);
        if (ec)
            throw CannotWrite(target);
        return;
    }
    d_->ExtractToFile(index, target, options);
}

std::string TArchiveReader::ReadEntry(const std::string& name, const std::string& password) {
    const std::size_t index = d_->Find(name);
    const TArchiveEntry& e = d_->entries[index];
    if (e.isFolder)
        return {};
    if (e.size > kMaxReadEntry)
        throw EArchiveError("“" + name + "”太大，不能读入内存");
    std::string data;
    // Deflate expands at most about 1032:1; a hostile size field gets no more.
    data.reserve(
        static_cast<std::size_t>(std::min<std::uint64_t>(e.size, e.packedSize * 1032 + 1024)));
    d_->Extract(index, password, {}, [&](const char* p, std::size_t n) { data.append(p, n); });
    return data;
}

} // namespace kv
