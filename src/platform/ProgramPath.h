#pragma once
// Where the running program and the user's private folders are.

#include <filesystem>
#include <string>

namespace kv::platform {

// Full path of the running executable.
std::filesystem::path ExecutablePath();

// Folder for the user's locks ($XDG_RUNTIME_DIR, else a private folder
// under the system temporary folder).
std::filesystem::path UserRuntimeFolder();

// A folder under the system temporary folder that belongs to this user.
std::filesystem::path UserTempFolder();

// base/name when that is a real folder of this user closed to others
// (created when missing), else a fresh private folder beside it; empty
// when neither can be had.
std::filesystem::path PrivateFolder(const std::filesystem::path& base, const std::string& name);

} // namespace kv::platform
