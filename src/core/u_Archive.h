#pragma once
// The program's archive format: ZIP (PKWARE application note layout, deflate,
// traditional PKWARE encryption) whose three record signatures are replaced.
// Project files, tender and bid files and the edition settings use it.
// Archives carrying the standard ZIP signatures are not recognised.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv {

// Signatures as 32-bit little-endian values.
struct TArchiveSignatures {
    std::uint32_t localHeader = 0x1B2588AF;
    std::uint32_t centralHeader = 0x2703E044;
    std::uint32_t endOfCentralDir = 0x04B3AE5F;

    static TArchiveSignatures Program() { return {}; }
    static TArchiveSignatures StandardZip() { return {0x04034B50, 0x02014B50, 0x06054B50}; }
};

// Every refusal (not an archive, truncated, corrupt, wrong password, unsafe
// entry name, I/O failure) is reported with one of these; what() is a
// message fit for the user.
class EArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TArchiveEntry {
    std::string name;          // UTF-8, '/' separated; folders end with '/'
    std::uint64_t size = 0;    // uncompressed
    std::uint64_t packedSize = 0;
    std::uint32_t crc32 = 0;
    std::uint16_t method = 0;  // 0 stored, 8 deflate
    bool encrypted = false;
    bool isFolder = false;
    bool readOnly = false;
    std::int64_t modified = 0; // seconds since the epoch (local DOS time read as UTC)
};

// Progress of one file: (entry name, percent 0..100).
using TArchiveProgress = std::function<void(const std::string& name, int percent)>;

struct TExtractOptions {
    std::string password;             // empty: entries must not be encrypted
    bool recreateFolders = true;      // false: every file lands directly in the destination
    bool overwrite = true;            // false: an existing file is an error
    bool keepAttributes = true;       // modification time and read-only flag
    TArchiveProgress progress;
};

class TArchiveReader {
public:
    // Opens and checks the central directory. Throws EArchiveError.
    explicit TArchiveReader(const std::filesystem::path& file,
                            TArchiveSignatures sig = TArchiveSignatures::Program());
    ~TArchiveReader();
    TArchiveReader(const TArchiveReader&) = delete;
    TArchiveReader& operator=(const TArchiveReader&) = delete;

    const std::vector<TArchiveEntry>& Entries() const;

    // Extracts every entry below `destination` (created when missing).
    // All names are checked before anything is written: an absolute name or
    // one with a ".." component refuses the whole archive.
    void ExtractAll(const std::filesystem::path& destination, const TExtractOptions& options);

    // Extracts one entry (by its name, compared exactly) to `target`.
    void ExtractEntry(const std::string& name, const std::filesystem::path& target,
                      const TExtractOptions& options);

    // Reads one entry into memory (for small entries such as settings files).
    std::string ReadEntry(const std::string& name, const std::string& password = {});

private:
    struct Impl;
    Impl* d_;
};

struct TAddOptions {
    std::string password;             // empty: no encryption
    int level = 6;                    // deflate level 0..9 (0 stores)
    TArchiveProgress progress;
};

// Writes a new archive. The file is written under a temporary name in the
// target's folder and renamed over the target by Commit(); an archive whose
// writer is destroyed without Commit() leaves the target untouched.
class TArchiveWriter {
public:
    explicit TArchiveWriter(const std::filesystem::path& target,
                            TArchiveSignatures sig = TArchiveSignatures::Program());
    ~TArchiveWriter();
    TArchiveWriter(const TArchiveWriter&) = delete;
    TArchiveWriter& operator=(const TArchiveWriter&) = delete;

    // Adds a file under `entryName` (UTF-8, '/' separated).
    void AddFile(const std::filesystem::path& source, const std::string& entryName,
                 const TAddOptions& options = {});
    // Adds bytes held in memory.
    void AddData(const std::string& data, const std::string& entryName,
                 const TAddOptions& options = {});
    // Adds every file below `folder`, with names relative to it
    // (storeFolders) or with bare file names.
    void AddFolder(const std::filesystem::path& folder, bool storeFolders,
                   const TAddOptions& options = {});

    void Commit();

private:
    struct Impl;
    Impl* d_;
};

} // namespace kv
