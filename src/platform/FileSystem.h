#pragma once
// File-system calls that differ by operating system: making a temporary
// file beside a target and flushing files and folders to disk, and the
// test hook that stops a file save at any of its steps.

#include <filesystem>
#include <functional>

namespace kv::platform {

// A short, unused name in the target's folder for writing before a rename.
// (Short so that long Chinese target names still leave room.)
std::filesystem::path TempPathBeside(const std::filesystem::path& target);

// Flushes a closed file's data to disk; false on failure. Save step "synced".
bool SyncFile(const std::filesystem::path& file);

// Flushes a folder's entries (after a rename into it); errors are ignored.
void SyncFolder(const std::filesystem::path& folder);

// Renames `from` over `to` and makes the rename durable. Save steps
// "before rename" and "renamed" (the new file is in place, the folder not
// yet flushed); a failure at "renamed" is reported although `to` is new.
bool ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

// ---- save steps ------------------------------------------------------------
// Every file save of the program passes named steps ("temp created", "half
// written", "written", "synced", "before rename", "renamed"). Tests arm one
// step by its number, counted from the arming, to fail there or to end the
// process there, and check that the file is afterwards the old or the new one.
// Not thread-safe: saves run on one thread at a time. Unarmed, a step costs
// an increment.

// Test hook: a named step of a file save. Does nothing unless a test armed it.
void SaveStep(const char* step);

// SaveStep for code that reports a failed step by its result: false where
// SaveStep would throw. The save then takes its own failure path, as it
// would for a failed write.
bool SaveStepOk(const char* step);

struct TSaveFault {
    // Fail: SaveStep throws std::runtime_error("injected fault at <step>").
    // Die: the process ends at once with kSaveFaultExitCode, as if killed.
    enum class Kind { None, Fail, Die };
};
inline constexpr int kSaveFaultExitCode = 86;

// Arms step `stepNumber` (1 is the first step after this call) and counts
// from zero again.
void ArmSaveFault(int stepNumber, TSaveFault::Kind kind);
// The steps passed since the last ArmSaveFault or DisarmSaveFault.
int SaveStepsSeen();
// Nothing armed; counts from zero again.
void DisarmSaveFault();
// Calls `watcher` at every counted step, before an armed fault acts (empty:
// no watcher). Steps of saves made by the watcher itself are not counted.
void WatchSaveSteps(std::function<void(int number, const char* step)> watcher);

} // namespace kv::platform
