#include "shell/u_MenuState.h"

#include "core/u_Codec.h"
#include "core/u_IniFile.h"

#include <algorithm>

namespace kv {
namespace {

// The number formed by the 5th and 6th characters of a report name, counted
// in the GBK bytes the names have always been compared in.
int ReportNumber(const std::string& utf8Name) {
    const std::string gbk = Utf8ToGbk(utf8Name);
    if (gbk.size() < 6)
        return -1;
    const std::string two = gbk.substr(4, 2);
    int value = 0;
    if (two.find_first_of("$xX+-") != std::string::npos || !ParseProfileInt(two, value))
        return -1;
    return value;
}

} // namespace

void ApplyMenuState(const TIniFile& ini, const std::string& state, std::vector<TMenuItemState>& items) {
    for (auto& item : items) {
        if (item.separator || item.name.empty())
            continue;
        item.caption = ini.ReadString("_Caption", item.name + "Caption", item.caption);
        item.visible = ini.ReadBool(state, item.name + "Visible", false);
        item.enabled = ini.ReadBool(state, item.name + "Enabled", false);
        ApplyMenuState(ini, state, item.children);
    }
}

std::vector<std::string> ReportCaptions(const std::vector<std::string>& fileNames, bool bidOrder) {
    std::vector<std::string> names;
    for (const auto& f : fileNames)
        if (f.size() > 4 && EqualsNoCase(f.substr(f.size() - 4), ".fr3"))
            names.push_back(f.substr(0, f.size() - 4));
    if (bidOrder)
        std::stable_sort(names.begin(), names.end(),
                         [](const std::string& a, const std::string& b) { return ReportNumber(a) < ReportNumber(b); });
    return names;
}

} // namespace kv
