#include "platform/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace kv::platform {
namespace {

// The exception of an armed Fail step, told apart from every other one.
class ESaveFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TSaveSteps {
    int seen = 0;
    int armed = 0;
    TSaveFault::Kind kind = TSaveFault::Kind::None;
    std::function<void(int, const char*)> watcher;
    bool watching = false; // inside the watcher
};

TSaveSteps& Steps() {
    static TSaveSteps steps;
    return steps;
}

} // namespace

void SaveStep(const char* step) {
    TSaveSteps& s = Steps();
    if (s.watching)
        return;
    const int number = ++s.seen;
    if (s.watcher) {
        s.watching = true;
        try {
            s.watcher(number, step);
        } catch (...) {
            s.watching = false;
            throw;
        }
        s.watching = false;
    }
    if (number != s.armed)
        return;
    if (s.kind == TSaveFault::Kind::Die)
        _exit(kSaveFaultExitCode);
    if (s.kind == TSaveFault::Kind::Fail)
        throw ESaveFault(std::string("injected fault at ") + step);
}

bool SaveStepOk(const char* step) {
    try {
        SaveStep(step);
        return true;
    } catch (const ESaveFault&) {
        return false;
    }
}

void ArmSaveFault(int stepNumber, TSaveFault::Kind kind) {
    TSaveSteps& s = Steps();
    s.seen = 0;
    s.armed = stepNumber;
    s.kind = kind;
}

int SaveStepsSeen() {
    return Steps().seen;
}

void DisarmSaveFault() {
    ArmSaveFault(0, TSaveFault::Kind::None);
}

void WatchSaveSteps(std::function<void(int, const char*)> watcher) {
    Steps().watcher = std::move(watcher);
}

fs::path TempPathBeside(const fs::path& target) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    for (;;) {
        char name[32];
        std::snprintf(name, sizeof name, ".kv~%012llx.tmp",
                      static_cast<unsigned long long>(rng() & 0xFFFFFFFFFFFFull));
        fs::path p = dir / name;
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(p, ec)))
            return p;
    }
}

bool SyncFile(const fs::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int r;
    do {
        r = ::fsync(fd);
    } while (r != 0 && errno == EINTR);
    ::close(fd);
    return r == 0 && SaveStepOk("synced");
}

void SyncFolder(const fs::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool ReplaceFile(const fs::path& from, const fs::path& to) {
    if (!SaveStepOk("before rename"))
        return false;
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec || !SaveStepOk("renamed"))
        return false;
    SyncFolder(to.has_parent_path() ? to.parent_path() : fs::path("."));
    return true;
}

} // namespace kv::platform
