#include "core/u_FileUtil.h"

#include "platform/FileSystem.h"
#include "platform/ProgramPath.h"

#include <cerrno>
#include <algorithm>
#include <fstream>
#include <vector>
#include <system_error>

namespace fs = std::filesystem;

namespace kv {
namespace {

// Why a write failed, in the words a user acts on.
std::string WriteFailure(const fs::path& file, int error) {
    std::string reason;
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        reason = "没有写入权限";
        break;
    case ENOSPC:
    case EDQUOT:
        reason = "磁盘空间不足";
        break;
    case ENOENT:
    case ENOTDIR:
        reason = "文件夹不存在";
        break;
    default:
        reason = error ? std::generic_category().message(error) : "写入出错";
    }
    return "无法写入文件：" + file.string() + "（" + reason + "）";
}

} // namespace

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
    const fs::path tmp = platform::TempPathBeside(file);
    int error = 0;
    const auto step = [&error](bool ok) {
        if (!ok && !error)
            error = errno;
        return ok;
    };
    bool ok;
    errno = 0;
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        ok = step(static_cast<bool>(out)) && platform::SaveStepOk("temp created");
        // In two halves, so that a save can be stopped with part of the file
        // on disk (platform::SaveStep).
        const std::size_t half = bytes.size() / 2;
        if (ok) {
            out.write(bytes.data(), static_cast<std::streamsize>(half));
            out.flush();
            ok = step(static_cast<bool>(out)) && platform::SaveStepOk("half written");
        }
        if (ok)
            out.write(bytes.data() + half, static_cast<std::streamsize>(bytes.size() - half));
        out.close();
        ok = ok && step(static_cast<bool>(out)) && platform::SaveStepOk("written");
    }
    ok = ok && step(platform::SyncFile(tmp));
    if (ok) {
        ClearReadOnly(file);
        if (step(platform::ReplaceFile(tmp, file)))
            return;
    }
    std::error_code ignore;
    fs::remove(tmp, ignore);
    throw EFileError(WriteFailure(file, error));
}

void CopyFileAtomic(const fs::path& from, const fs::path& to) {
    const fs::path temp = platform::TempPathBeside(to);
    std::error_code ec;
    errno = 0;
    fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec);
    int error = ec.value();
    if (ec || !platform::SaveStepOk("written") || !platform::SyncFile(temp) ||
        (ClearReadOnly(to), !platform::ReplaceFile(temp, to))) {
        if (!error)
            error = errno;
        fs::remove(temp, ec);
        throw EFileError(WriteFailure(to, error));
    }
}

std::string SafeFileName(const std::string& name, const std::string& fallback) {
    std::string out;
    for (char c : name)
        out += (std::string_view("\\/:*?\"<>|[]").find(c) != std::string_view::npos || c == '\0') ? '_' : c;
    const auto b = out.find_first_not_of(' ');
    out = b == std::string::npos ? std::string() : out.substr(b, out.find_last_not_of(' ') - b + 1);
    if (out.empty() || out == "." || out == "..")
        return fallback;
    return out;
}

bool SameFileContent(const fs::path& a, const fs::path& b) {
    std::error_code ea, eb;
    const auto size = fs::file_size(a, ea);
    if (ea || size != fs::file_size(b, eb) || eb)
        return false;
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb)
        return false;
    std::vector<char> ba(1 << 16), bb(1 << 16);
    while (fa && fb) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        if (fa.gcount() != fb.gcount() || !std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin()))
            return false;
    }
    return fa.eof() && fb.eof();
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
    // A link in place of the folder would send the deletion elsewhere.
    if (!fs::is_directory(fs::symlink_status(folder, ec)))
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
