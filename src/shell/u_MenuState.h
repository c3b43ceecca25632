#pragma once
// Menu states of the main window (MenuSet.ini) and the order of the report
// menus.

#include <string>
#include <vector>

namespace kv {

class TIniFile;

struct TMenuItemState {
    std::string name;    // component name; items without one are left alone
    std::string caption;
    bool visible = true;
    bool enabled = true;
    bool separator = false;
    std::vector<TMenuItemState> children;
};

// The state sections of the two editions.
inline const char* MenuStateSection(bool tenderSide, bool projectOpen) {
    return tenderSide ? (projectOpen ? "Zb_New" : "Zb_initialize") : (projectOpen ? "tb_new" : "Tb_initialize");
}

// Caption from [_Caption] <name>Caption, visibility and enabling from
// [state] <name>Visible / <name>Enabled (default false), through submenus;
// separators and items without a name are skipped.
void ApplyMenuState(const TIniFile& menuSet, const std::string& state, std::vector<TMenuItemState>& items);

// Report templates of a folder as menu captions: ".fr3" files (any case),
// the name without its last four characters. Bid reports are ordered by the
// number in the 5th and 6th characters of the GBK name (-1 when there is
// none), keeping the folder's order among equals.
std::vector<std::string> ReportCaptions(const std::vector<std::string>& fileNames, bool bidOrder);

} // namespace kv
