#include "shell/u_FileUtil.h"

#include "platform/ProgramPath.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kv {

std::string ReadFileBytes(const fs::path& file, std::uintmax_t maxSize) {
    std::error_code ec;
    auto size = fs::file_size(file, ec);
    if (ec)
        throw EFileError("无法读取文件：" + file.string());
    if (size > maxSize)
        throw EFileError("文件过大：" + file.string());
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw EFileError("无法读取文件：" + file.string());
    std::string data(static_cast<std::size_t>(size), '\0');
    in.read(data.data(), static_cast<std::streamsize>(size));
    data.resize(static_cast<std::size_t>(in.gcount()));
    return data;
}

void WriteFileAtomic(const fs::path& file, std::string_view bytes) {
    fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
    std::random_device rd;
    fs::path tmp = dir / ("." + file.filename().string() + "." + std::to_string(rd()) + ".tmp");
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        throw EFileError("无法写入文件：" + file.string() + "（" + std::strerror(errno) + "）");
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    int err = errno;
    ok = (::close(fd) == 0) && ok;
    if (ok) {
        std::error_code ec;
        ClearReadOnly(file);
        fs::rename(tmp, file, ec);
        if (!ec)
            return;
        err = ec.value();
    }
    std::error_code ignore;
    fs::remove(tmp, ignore);
    throw EFileError("无法写入文件：" + file.string() + "（" + std::strerror(err) + "）");
}

bool AppendToFile(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    if (!out)
        return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

void ClearReadOnly(const fs::path& file) {
    std::error_code ec;
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add | fs::perm_options::nofollow,
                    ec);
}

bool ClearFolder(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return false;
    bool ok = true;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path p = it->path();
        std::error_code e2;
        if (it->is_directory(e2) && !it->is_symlink(e2)) {
            ClearReadOnly(p);
            fs::remove_all(p, e2);
        } else {
            ClearReadOnly(p);
            fs::remove(p, e2);
        }
        if (e2)
            ok = false;
    }
    return ok && !ec;
}

void RemoveFolderTree(const fs::path& folder) {
    std::error_code ec;
    const fs::path self = platform::ExecutablePath();
    if (!fs::is_directory(folder, ec) || fs::is_symlink(folder, ec))
        return;
    bool keptSomething = false;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path p = it->path();
        std::error_code e2;
        if (it->is_directory(e2) && !it->is_symlink(e2)) {
            RemoveFolderTree(p);
            continue;
        }
        if (!self.empty() && fs::equivalent(p, self, e2)) {
            keptSomething = true;
            continue;
        }
        fs::remove(p, e2);
    }
    if (!keptSomething)
        fs::remove(folder, ec);
}

} // namespace kv
