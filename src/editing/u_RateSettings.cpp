#include "editing/u_RateSettings.h"

#include "core/u_Codec.h"

#include <charconv>
#include <cmath>

namespace kv {
namespace {

// The row's 费率ID as the key of the rate sections; empty when the cell holds none.
std::string RateKey(const TDataControl& view, int row) {
    const int col = view.FieldPosition("费率ID");
    if (col < 0 || col >= view.Grid()->ColumnCount())
        return {};
    const QVariant v = view.Grid()->Cell(row, col);
    if (!v.isValid() || v.isNull())
        return {};
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (!ok || d != std::trunc(d))
        return {};
    return std::to_string(static_cast<long long>(d));
}

// A rate as the cell shows it: the number, or an empty cell when the
// value is missing or no number.
QVariant RateCell(const TIniFile& rates, const std::string& section, const std::string& key) {
    if (key.empty() || !rates.ValueExists(section, key))
        return {};
    const std::string text(TrimBlanks(rates.ReadString(section, key)));
    double d = 0;
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
    if (text.empty() || ec != std::errc() || p != text.data() + text.size())
        return {};
    return d;
}

void FillColumn(TDataControl& view, const TIniFile& rates, const char* field, const std::string& section) {
    TGridModel* grid = view.Grid();
    const int col = view.FieldPosition(field);
    if (!grid || col < 0 || col >= grid->ColumnCount())
        return;
    grid->BeginUpdate();
    for (int r = 0; r < grid->RowCount(); ++r)
        grid->SetCell(r, col, RateCell(rates, section, RateKey(view, r)));
    grid->EndUpdate();
}

} // namespace

std::vector<std::string> RateItems(const std::string& list) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (std::size_t comma = list.find(','); comma != std::string::npos; comma = list.find(',', start)) {
        const std::string item(TrimBlanks(std::string_view(list).substr(start, comma - start)));
        if (!item.empty())
            items.push_back(item);
        start = comma + 1;
    }
    return items;
}

TRateItems ReadRateItems(const TIniFile& rates) {
    return {RateItems(rates.ReadString("FlszItems", "工程性质")), RateItems(rates.ReadString("FlszItems", "工程类别")),
            RateItems(rates.ReadString("FlszItems", "计税施工地区"))};
}

void FillBaseRates(TDataControl& view, const TIniFile& rates) {
    for (const char* field : {"管理费", "规费", "利润"})
        FillColumn(view, rates, field, field);
}

void FillMeasureLimits(TDataControl& view, const TIniFile& rates, const std::string& nature) {
    if (nature.empty())
        return;
    FillColumn(view, rates, "措施费上限", nature + "(上)");
    FillColumn(view, rates, "措施费下限", nature + "(下)");
}

void FillTaxRate(TDataControl& view, const TIniFile& rates, const std::string& area) {
    if (!area.empty())
        FillColumn(view, rates, "税金", area);
}

} // namespace kv
