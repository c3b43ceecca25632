#pragma once
// The rate page's choices and the rates they fill in, from 费率设置.ini in
// the program folder: the items of the three choices, 管理费/规费/利润 by
// the row's 费率ID, the measures-fee limits by 工程性质 (sections "X(上)"
// and "X(下)") and the tax rate by 计税施工地区 (section named by the
// item). Works on the rate grid through its view, without windows.

#include "editing/uKVDataControl.h"
#include "core/u_IniFile.h"

#include <string>
#include <vector>

namespace kv {

// The items of a FlszItems list: every item is followed by a comma, so
// whatever stands after the last comma is not an item.
std::vector<std::string> RateItems(const std::string& list);

struct TRateItems {
    std::vector<std::string> natures, classes, areas; // 工程性质, 工程类别, 计税施工地区
};
TRateItems ReadRateItems(const TIniFile& rates);

// 管理费, 规费 and 利润 of every row from the sections of those names under
// the row's 费率ID; a missing key empties the cell.
void FillBaseRates(TDataControl& view, const TIniFile& rates);
// 措施费上限 and 措施费下限 of every row from the sections nature + "(上)"
// and nature + "(下)"; nothing for an empty nature.
void FillMeasureLimits(TDataControl& view, const TIniFile& rates, const std::string& nature);
// 税金 of every row from the section named by the area; nothing for an empty area.
void FillTaxRate(TDataControl& view, const TIniFile& rates, const std::string& area);

} // namespace kv
