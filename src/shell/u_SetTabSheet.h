#pragma once
// What the page settings window edits in Config.ini: for every page of the
// project window (and the page control itself) its caption, whether each
// edition shows it, and which row buttons each edition shows on it.

#include <array>
#include <string>
#include <vector>

namespace kv {

class TIniFile;

// The sections of the fourteen check cells, in the window's column order.
// "ZbDelALL" is the same section as the project window's "ZbDelAll"
// (section names compare without regard to case).
inline constexpr std::array<const char*, 14> kPageSettingSections = {
    "ZbVisibel", "TbVisibel", "ZbAdd",    "ZbInsert", "ZbDel",    "ZbDelALL", "ZbImport",
    "ZbExport",  "TbAdd",     "TbInsert", "TbDel",    "TbDelALL", "TbImport", "TbExport"};

struct TPageSettingRow {
    std::string name;    // the page's component name
    std::string caption; // its current caption
    std::array<bool, 14> checks{};
    std::vector<TPageSettingRow> children;
};

// Caption from [TabCaption] (default: the current caption) and every check
// cell from its section under the page's name (default true), recursively.
void ReadPageSettings(const TIniFile& config, std::vector<TPageSettingRow>& rows);

// Writes every row in tree order: [TabCaption], then the fourteen check
// cells. Other keys of the file stay.
void WritePageSettings(TIniFile& config, const std::vector<TPageSettingRow>& rows);

} // namespace kv
