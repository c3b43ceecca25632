#pragma once
// What the menu settings window edits: for every named command of the main
// window's menu bar and toolbar its caption and, in each of the four states
// of MenuSet.ini, whether it is shown and enabled.

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace kv {

class TIniFile;

// The four state sections in the order of the window's bands: tender
// edition without / with a project, bid edition without / with a project.
inline constexpr std::array<const char*, 4> kMenuSettingSections = {"Zb_initialize", "Zb_New",
                                                                    "Tb_initialize", "tb_new"};

struct TMenuSettingRow {
    std::string name; // component name; empty for items that have none
    std::string caption;
    // Per state section: [2*i] shown, [2*i+1] enabled.
    std::array<bool, 8> checks{};
    std::vector<TMenuSettingRow> children;
};

// The name an item without one is read and written under: one blank.
inline std::string MenuSettingName(const TMenuSettingRow& row) {
    return row.name.empty() ? " " : row.name;
}

// Fills the check cells of every row (and its children) from MenuSet.ini;
// a missing key is false. Captions are left as given (the current ones).
void ReadMenuSettings(const TIniFile& menuSet, std::vector<TMenuSettingRow>& rows);

// Writes every row in tree order: [_Caption] <name>Caption, then the eight
// check cells under <name>Visible / <name>Enabled of their sections. Other
// keys of the file stay.
void WriteMenuSettings(TIniFile& menuSet, const std::vector<TMenuSettingRow>& rows);

// A settings file read to be changed and written back by a settings
// window: like TIniFile::Load, but a file that exists and cannot be read
// throws EFileError instead of reading as empty, so that saving never
// drops the keys the window does not show.
TIniFile LoadIniForUpdate(const std::filesystem::path& file);

} // namespace kv
