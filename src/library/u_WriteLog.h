#pragma once
// KVBDLog.txt of the interface library: one GBK line per entry, CR LF
// ended, "yyyy-mm-dd hh:mm:ss: message". The file only grows; it is opened
// and closed for every entry so that nothing holds it between calls.

#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace kv::library {

// The log could not be opened or written. It replaces the error that was
// being logged, so callers see it instead.
class EInOutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kLogFileName = "KVBDLog.txt";

// Appends to KVBDLog.txt in the library folder (LibraryFolder()).
void WriteLog(std::string_view message);
// Appends to KVBDLog.txt in `folder`. Throws EInOutError.
void WriteLog(const std::filesystem::path& folder, std::string_view message);

} // namespace kv::library
