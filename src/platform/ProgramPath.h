#pragma once
// Where the running program and the user's private folders are.

#include <filesystem>

namespace kv::platform {

// Full path of the running executable.
std::filesystem::path ExecutablePath();

// Folder for the user's locks ($XDG_RUNTIME_DIR, else a private folder
// under the system temporary folder).
std::filesystem::path UserRuntimeFolder();

// A folder under the system temporary folder that belongs to this user.
std::filesystem::path UserTempFolder();

} // namespace kv::platform
