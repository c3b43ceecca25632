#include "platform/DynLib.h"

#include <dlfcn.h>

namespace kv::platform {

std::string LibraryFileName(std::string_view baseName) {
    return "lib" + std::string(baseName) + ".so";
}

std::unique_ptr<TDynLib> TDynLib::Load(const std::filesystem::path& file, std::string* error) {
    void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        if (error)
            *error = dlerror();
        return nullptr;
    }
    return std::unique_ptr<TDynLib>(new TDynLib(h));
}

TDynLib::~TDynLib() {
    dlclose(handle_);
}

void* TDynLib::Symbol(const char* name) const {
    return dlsym(handle_, name);
}

std::filesystem::path ModuleFolderOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fname)
        return {};
    std::error_code ec;
    auto p = std::filesystem::canonical(info.dli_fname, ec);
    return ec ? std::filesystem::path(info.dli_fname).parent_path() : p.parent_path();
}

} // namespace kv::platform
