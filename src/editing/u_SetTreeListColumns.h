#pragma once
// What the column settings window edits: one grid's section of
// GridColumns.ini, one row per column in the grid's current order.

#include <optional>
#include <string>
#include <vector>

namespace kv {

class TGridModel;
class TIniFile;

// The choices of the type and alignment cells; a cell's value is its index.
inline constexpr const char* kColumnTypeNames[] = {"0-字符型", "1-整型", "2-浮点型", "3-自动增长"};
inline constexpr const char* kHorzAlignNames[] = {"左对齐", "右对齐", "居中"};
inline constexpr const char* kVertAlignNames[] = {"上对齐", "下对齐", "居中"};

struct TColumnSettingRow {
    std::string name;    // component name, the key prefix
    std::string caption; // the column's caption
    bool zbVisible = false, zbLock = false, tbVisible = false, tbLock = false;
    int type = 0;
    int width = 0;
    int alignment = 0;
    int alignmentVert = 0;
    std::string field; // _FlagSave
};

struct TColumnSettings {
    std::string grid; // the section
    std::vector<TColumnSettingRow> rows;
    int defaultRows = 0;
    int detailDefaultRows = 0;
    int rowHeight = 0;
};

// Reads the grid's section for its columns in their current order, with the
// given current widths (one per column) and row height. Nothing, and
// `error` says which column, when a column's _Type is outside 0...3.
std::optional<TColumnSettings> ReadColumnSettings(const TIniFile& gridColumns,
                                                  const TGridModel& grid,
                                                  const std::vector<int>& widths, int rowHeight,
                                                  std::string& error);

// Writes every row in its order (_Order = its position from 0), then the
// three section keys. Other keys of the file stay.
void WriteColumnSettings(TIniFile& gridColumns, const TColumnSettings& settings);

} // namespace kv
