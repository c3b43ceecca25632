#include "shell/u_SetMenu.h"

#include "core/u_FileUtil.h"
#include "core/u_IniFile.h"

namespace kv {

void ReadMenuSettings(const TIniFile& ini, std::vector<TMenuSettingRow>& rows) {
    for (auto& row : rows) {
        const std::string name = MenuSettingName(row);
        for (std::size_t s = 0; s < kMenuSettingSections.size(); ++s) {
            row.checks[2 * s] = ini.ReadBool(kMenuSettingSections[s], name + "Visible", false);
            row.checks[2 * s + 1] = ini.ReadBool(kMenuSettingSections[s], name + "Enabled", false);
        }
        ReadMenuSettings(ini, row.children);
    }
}

TIniFile LoadIniForUpdate(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec) && !ec)
        return {};
    return TIniFile::Parse(ReadFileBytes(file, 64u * 1024 * 1024));
}

void WriteMenuSettings(TIniFile& ini, const std::vector<TMenuSettingRow>& rows) {
    for (const auto& row : rows) {
        const std::string name = MenuSettingName(row);
        ini.WriteString("_Caption", name + "Caption", row.caption);
        for (std::size_t s = 0; s < kMenuSettingSections.size(); ++s) {
            ini.WriteBool(kMenuSettingSections[s], name + "Visible", row.checks[2 * s]);
            ini.WriteBool(kMenuSettingSections[s], name + "Enabled", row.checks[2 * s + 1]);
        }
        WriteMenuSettings(ini, row.children);
    }
}

} // namespace kv
