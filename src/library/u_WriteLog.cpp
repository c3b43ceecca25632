#include "library/u_WriteLog.h"

#include "library/u_KVBDSettings.h"
#include "core/u_Codec.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace fs = std::filesystem;

namespace kv::library {
namespace {

std::string Timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    return stamp;
}

[[noreturn]] void Fail(const fs::path& file, const char* what, int err) {
    throw EInOutError(std::string("无法") + what + "日志文件 " + file.string() + "：" +
                      std::strerror(err));
}

} // namespace

void WriteLog(const fs::path& folder, std::string_view message) {
    const fs::path file = folder / kLogFileName;
    // Encode first: a conversion problem must not leave half a line behind.
    const std::string line = Utf8ToGbk(Timestamp() + ": " + std::string(message) + "\r\n");

    std::FILE* f = std::fopen(file.c_str(), "ab");
    if (!f)
        Fail(file, "打开", errno);
    const bool written = std::fwrite(line.data(), 1, line.size(), f) == line.size();
    int err = written ? 0 : errno;
    // Buffered bytes reach the file only on closing, so a full disk shows here.
    if (std::fclose(f) != 0 && written)
        err = errno;
    if (!written || err != 0)
        Fail(file, "写入", err ? err : EIO);
}

void WriteLog(std::string_view message) {
    WriteLog(LibraryFolder(), message);
}

} // namespace kv::library
