#include "platform/SingleInstance.h"

#include "platform/ProgramPath.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kv::platform {

bool TSingleInstance::Acquire(const std::string& name) {
    if (fd_ >= 0)
        return true;
    auto file = UserRuntimeFolder() / (name + ".lock");
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return true; // no place for a lock: do not keep the user out
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

TSingleInstance::~TSingleInstance() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}

} // namespace kv::platform
