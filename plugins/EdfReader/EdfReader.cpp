// Reading EDF tender files: named streams and parameters of a container
// opened by handle. The layout is described in FORMAT.md beside this file.

#include "packaging/u_EdfFile.h"
#include "core/u_FileUtil.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

struct TOpenFile {
    kv::TEdfContent content;
    std::string lastParam; // what the last GetParamByToken call returned
};

std::mutex gLock;
std::map<std::intptr_t, std::unique_ptr<TOpenFile>> gFiles;
std::intptr_t gNextHandle = 1;

// The open container of a handle, or null. Callers hold gLock.
TOpenFile* Find(std::intptr_t handle) {
    const auto it = gFiles.find(handle);
    return it == gFiles.end() ? nullptr : it->second.get();
}

const std::string* Lookup(const std::vector<std::pair<std::string, std::string>>& entries, std::string_view name) {
    for (const auto& entry : entries)
        if (entry.first == name)
            return &entry.second;
    return nullptr;
}

} // namespace

extern "C" __attribute__((visibility("default"))) std::intptr_t OpenEDFStream(const char* file) {
    if (!file || !*file)
        return 0;
    try {
        auto open = std::make_unique<TOpenFile>();
        if (!kv::ReadEdfFile(std::filesystem::path(file), open->content, nullptr))
            return 0;
        std::lock_guard lock(gLock);
        const std::intptr_t handle = gNextHandle++;
        gFiles.emplace(handle, std::move(open));
        return handle;
    } catch (...) {
        return 0;
    }
}

extern "C" __attribute__((visibility("default"))) bool GetEDFStream(std::intptr_t handle, const char* target,
                                                                    const char* stream) {
    if (!target || !*target || !stream)
        return false;
    try {
        std::lock_guard lock(gLock);
        const TOpenFile* open = Find(handle);
        const std::string* data = open ? Lookup(open->content.streams, stream) : nullptr;
        if (!data)
            return false;
        kv::WriteFileAtomic(std::filesystem::path(target), *data);
        return true;
    } catch (...) {
        return false;
    }
}

extern "C" __attribute__((visibility("default"))) const char* GetParamByToken(std::intptr_t handle,
                                                                              const char* name) {
    std::lock_guard lock(gLock);
    TOpenFile* open = Find(handle);
    if (!open)
        return "";
    const std::string* value = name ? Lookup(open->content.params, name) : nullptr;
    try {
        open->lastParam = value ? *value : std::string();
    } catch (...) {
        open->lastParam.clear();
    }
    return open->lastParam.c_str();
}

extern "C" __attribute__((visibility("default"))) void CloseEDFStream(std::intptr_t handle) {
    std::lock_guard lock(gLock);
    gFiles.erase(handle);
}
