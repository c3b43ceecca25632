#pragma once
// Where the interface library finds its files, and the settings it reads.
// The library only reads settings; it never writes a settings file.
//
// Every reader takes an optional folder; an empty one means the library
// folder. Each call opens its file, reads one key and lets the file go, so a
// changed file counts at the next read.

#include <filesystem>
#include <string>

namespace kv::library {

// The folder of the host program (KVBD_HOME overriding), not of the library
// itself: the two are shipped side by side.
std::filesystem::path LibraryFolder();

// KVBDDLL.ini [Set] HasBRate: bill items take labour and machine prices
// from BRate / BequipmentRate.
bool ReadHasBRate(const std::filesystem::path& folder = {});

// KVBD.ini [set] FLSZ_ZY: the export writes RateSetBBItem elements.
bool ReadFLSZ_ZY(const std::filesystem::path& folder = {});

// KVBD.ini [清单控制价] 是否导出清单控制价文件: the export writes control
// prices instead of limit prices on bill items.
bool ReadExportControlPrice(const std::filesystem::path& folder = {});

// Config.ini [Other] Area (the main program's settings file).
std::string ReadArea(const std::filesystem::path& folder = {});

// Settings read once when the library is loaded and fixed while it stays
// loaded (the main program loads it afresh for each import and export).
struct TLibraryFlags {
    bool HasBRate = false;
};

const TLibraryFlags& LibraryFlags();
// The library's start-up step: reads the flags from `folder`.
void LoadLibraryFlags(const std::filesystem::path& folder = {});

} // namespace kv::library
