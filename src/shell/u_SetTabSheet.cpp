#include "shell/u_SetTabSheet.h"

#include "core/u_IniFile.h"

namespace kv {

void ReadPageSettings(const TIniFile& ini, std::vector<TPageSettingRow>& rows) {
    for (auto& row : rows) {
        row.caption = ini.ReadString("TabCaption", row.name, row.caption);
        for (std::size_t i = 0; i < kPageSettingSections.size(); ++i)
            row.checks[i] = ini.ReadBool(kPageSettingSections[i], row.name, true);
        ReadPageSettings(ini, row.children);
    }
}

void WritePageSettings(TIniFile& ini, const std::vector<TPageSettingRow>& rows) {
    for (const auto& row : rows) {
        // A row without a name has nothing to key it by; the named pages
        // below it are still written.
        if (!row.name.empty()) {
            ini.WriteString("TabCaption", row.name, row.caption);
            for (std::size_t i = 0; i < kPageSettingSections.size(); ++i)
                ini.WriteBool(kPageSettingSections[i], row.name, row.checks[i]);
        }
        WritePageSettings(ini, row.children);
    }
}

} // namespace kv
