#pragma once
// Spreadsheet import and export of the bill pages, without windows: the
// import dialog (ut_ImportData) and kvbd-cli sheet both run these.
//
// Import: the rows of a sheet, mapped column by column onto seven bill
// fields, replace a bill table. Export: the rows of a page's grid go into a
// new .xlsx file, each grid column into the sheet column of its position.

#include "editing/u_SheetFile.h"
#include "core/u_Prompt.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>

namespace kv {

class TFBFXDataList;
class TGridModel;

// The preview shows this many sheet columns, captioned A to Z, then A1 to A8.
inline constexpr int kPreviewColumns = 34;
// Caption of preview column `column` (from 0); empty beyond the preview.
std::string PreviewCaption(int column);
// The preview column of a caption (compared exactly); -1 when there is none.
int PreviewColumnOf(const std::string& caption);

// The seven mapped fields, in the mapping's order.
inline constexpr std::array<const char*, 7> kImportFields = {
    "项目编码", "类别", "项目名称", "项目特征", "单位", "数量", "备注"};

// What the dialog holds when 确定 is pressed.
struct TSheetImportSettings {
    bool haveSheet = false;             // a worksheet is chosen
    std::string start = "2", end = "0"; // the texts of 起始行 and 末尾行
    std::array<std::string, 7> mapping; // preview caption per field, empty when unmapped
    bool divisions = false;             // 分部
    bool items = false;                 // 清单
};

// Whether sheet row `row` (from 1) of `rows` is considered with the start
// and end rows; end counts from the bottom plus 2, as users of the dialog
// have always entered it (0, 1 and 2 all reach the last row).
bool RowConsidered(long long row, long long rows, long long start, long long end);
// Whether a considered row is taken, by its code and kind texts.
bool RowTaken(const std::string& code, const std::string& kind, bool divisions, bool items);

struct TImportResult {
    int imported = 0; // rows appended to the bill
    int cut = 0;      // texts cut to their field's length
};

// Checks the settings (each refusal shown through `prompt`, titled "提示")
// and, when they pass, replaces `bill` with the taken rows of `sheet` as new
// records locked for the side. A text longer than its field is cut at a
// character boundary; when any was cut the prompt says how many.
std::optional<TImportResult> ImportSheetRows(const TSheetData& sheet,
                                             const TSheetImportSettings& settings,
                                             TFBFXDataList& bill, bool tenderSide,
                                             IUserPrompt& prompt);

// The file an export to `chosen` writes: .xlsx as chosen; a chosen .xls (or
// another extension, or none) gets .xlsx, since only .xlsx is written.
std::filesystem::path ExportTarget(const std::filesystem::path& chosen);

// Writes the grid into a new .xlsx file: row 1 the captions of the visible
// columns, then one row per grid row; the column at position k goes to sheet
// column k + 1 and hidden columns leave theirs empty. Throws ESheetError.
void WriteGridSheet(const TGridModel& grid, const std::filesystem::path& target);

// The export after the file was chosen: names a changed extension, asks
// "文件已存在，是否要履盖?" over an existing file, writes, and says
// "数据导出成功！". False when cancelled or when writing failed (said why).
bool ExportGridToFile(const TGridModel& grid, const std::filesystem::path& chosen,
                      IUserPrompt& prompt);

// The message for a file that cannot be read or written, with the reason.
std::string SheetFailureText(const std::string& reason);

} // namespace kv
