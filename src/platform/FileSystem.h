#pragma once
// File-system calls that differ by operating system: making a temporary
// file beside a target and flushing files and folders to disk.

#include <filesystem>

namespace kv::platform {

// A short, unused name in the target's folder for writing before a rename.
// (Short so that long Chinese target names still leave room.)
std::filesystem::path TempPathBeside(const std::filesystem::path& target);

// Flushes a closed file's data to disk; false on failure.
bool SyncFile(const std::filesystem::path& file);

// Flushes a folder's entries (after a rename into it); errors are ignored.
void SyncFolder(const std::filesystem::path& folder);

// Renames `from` over `to` and makes the rename durable.
bool ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace kv::platform
