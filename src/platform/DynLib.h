#pragma once
// Loading a shared library by name from a folder (dlopen / LoadLibrary).

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace kv::platform {

// File name of a library on this system: "KVBD" -> "libKVBD.so".
std::string LibraryFileName(std::string_view baseName);

class TDynLib {
public:
    // Loads the file; returns null and sets `error` when it cannot.
    static std::unique_ptr<TDynLib> Load(const std::filesystem::path& file, std::string* error = nullptr);
    ~TDynLib();
    TDynLib(const TDynLib&) = delete;
    TDynLib& operator=(const TDynLib&) = delete;

    void* Symbol(const char* name) const;
    template <typename Fn> Fn Function(const char* name) const {
        return reinterpret_cast<Fn>(Symbol(name));
    }

private:
    explicit TDynLib(void* handle) : handle_(handle) {}
    void* handle_;
};

// Folder of the shared object or executable that contains `address`.
std::filesystem::path ModuleFolderOf(const void* address);

} // namespace kv::platform
