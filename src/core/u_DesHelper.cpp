#include "core/u_DesHelper.h"

#include "platform/DynLib.h"

#include <cstdint>

namespace kv {
namespace {

bool CallPlugin(const std::filesystem::path& programFolder, const char* function,
                const std::filesystem::path& file) {
    const auto lib = programFolder / platform::LibraryFileName("DesHelper");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(lib, ec))
        return false;
    auto module = platform::TDynLib::Load(lib);
    if (!module)
        return false;
    using Fn = std::uint8_t (*)(const char*);
    auto fn = module->Function<Fn>(function);
    if (!fn)
        return false;
    return fn(file.c_str()) != 0;
}

} // namespace

bool DecryptFile(const std::filesystem::path& programFolder, const std::filesystem::path& file) {
    return CallPlugin(programFolder, "DecryptFile", file);
}

bool EncryptFile(const std::filesystem::path& programFolder, const std::filesystem::path& file) {
    return CallPlugin(programFolder, "EncryptFile", file);
}

} // namespace kv
