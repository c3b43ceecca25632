#pragma once
// Calls of the DesHelper plugin, loaded by name from the program folder for
// each call and unloaded after it.

#include <filesystem>

namespace kv {

// Decrypts `file` in place. False when the plugin is missing or cannot be
// loaded, or when it reports failure.
bool DecryptFile(const std::filesystem::path& programFolder, const std::filesystem::path& file);

// Encrypts `file` in place with the plugin (for tools and tests).
bool EncryptFile(const std::filesystem::path& programFolder, const std::filesystem::path& file);

} // namespace kv
