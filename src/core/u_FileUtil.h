#pragma once
// File and folder helpers shared by the whole program.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kv {

class EFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whole file as bytes; throws EFileError when it cannot be read or is
// larger than `maxSize`.
std::string ReadFileBytes(const std::filesystem::path& file,
                          std::uintmax_t maxSize = 256u * 1024 * 1024);

// Writes to a temporary file in the same folder, flushes it to disk and
// renames it over `file`, so a crash never leaves a half-written file.
// Throws EFileError; the temporary file is gone then.
void WriteFileAtomic(const std::filesystem::path& file, std::string_view bytes);

// Copies `from` over `to` the same way: `to` is the old or the whole new
// file. Throws EFileError.
void CopyFileAtomic(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether two files hold the same bytes (read in blocks; false when either
// cannot be read).
bool SameFileContent(const std::filesystem::path& a, const std::filesystem::path& b);

// Appends bytes to a file (created when missing); false on failure.
bool AppendToFile(const std::filesystem::path& file, std::string_view bytes);

// Gives the owner write permission back (the "read-only attribute").
void ClearReadOnly(const std::filesystem::path& file);

// Deletes everything inside `folder` and keeps the folder; false when the
// folder does not exist or any step fails.
bool ClearFolder(const std::filesystem::path& folder);

// Deletes every file under `folder` except the running executable, then the
// folders; errors are swallowed.
void RemoveFolderTree(const std::filesystem::path& folder);

// A name usable as one file name: characters no file name may hold become
// "_", and an empty, "." or ".." name becomes `fallback`.
std::string SafeFileName(const std::string& name, const std::string& fallback = "工程");

// Path from a UTF-8 string and back (std::filesystem is byte-based here).
inline std::filesystem::path U8Path(std::string_view utf8) {
    return std::filesystem::path(std::string(utf8));
}
inline std::string PathText(const std::filesystem::path& p) { return p.string(); }

} // namespace kv
