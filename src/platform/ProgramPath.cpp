#include "platform/ProgramPath.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::platform {

std::filesystem::path ExecutablePath() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : p;
}

namespace {

// A folder that is ours alone: a real directory (not a link), owned by this
// user, closed to everyone else.
bool IsPrivateFolder(const std::filesystem::path& dir) {
    struct stat st {};
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

} // namespace

std::filesystem::path PrivateFolder(const std::filesystem::path& base, const std::string& name) {
    const auto dir = base / name;
    ::mkdir(dir.c_str(), 0700);
    if (IsPrivateFolder(dir))
        return dir;
    // Someone else holds the usual name: use a fresh private folder.
    std::string pattern = (base / (name + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()))
        return std::filesystem::path(pattern);
    return {};
}

std::filesystem::path UserTempFolder() {
    static const std::filesystem::path folder = [] {
        std::error_code ec;
        auto base = std::filesystem::temp_directory_path(ec);
        if (ec)
            base = "/tmp";
        auto dir = PrivateFolder(base, "kvbd-" + std::to_string(::getuid()));
        if (!dir.empty())
            return dir;
        const char* home = std::getenv("HOME");
        dir = std::filesystem::path(home && *home ? home : ".") / ".cache" / "kvbd";
        std::filesystem::create_directories(dir, ec);
        return dir;
    }();
    return folder;
}

std::filesystem::path UserRuntimeFolder() {
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
        std::error_code ec;
        if (std::filesystem::is_directory(xdg, ec))
            return xdg;
    }
    return UserTempFolder();
}

} // namespace kv::platform
