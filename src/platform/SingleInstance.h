#pragma once
// One running instance per user session.

#include <string>

namespace kv::platform {

class TSingleInstance {
public:
    // Takes the lock named `name`; false when another process holds it.
    bool Acquire(const std::string& name);
    ~TSingleInstance();

private:
    int fd_ = -1;
};

} // namespace kv::platform
