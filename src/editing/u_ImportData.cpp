#include "editing/u_ImportData.h"

#include "editing/uKVGrid.h"
#include "core/u_Codec.h"
#include "store/uKVData.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace fs = std::filesystem;

namespace kv {
namespace {

// Whole digits as a number; saturates instead of overflowing.
long long DigitsValue(const std::string& text) {
    long long v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
        v = std::min(v * 10 + (c - '0'), 1LL << 40);
    }
    return v;
}

std::string Trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The text as a number (blanks around it allowed), as the kind and
// quantity cells are read.
std::optional<double> NumberOf(const std::string& text) {
    const std::string t = Trimmed(text);
    if (t.empty())
        return std::nullopt;
    const char* b = t.data();
    if (*b == '+')
        ++b;
    double v = 0;
    const auto [p, ec] = std::from_chars(b, t.data() + t.size(), v);
    if (ec != std::errc() || p != t.data() + t.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::size_t Utf8Length(const std::string& s) {
    std::size_t n = 0;
    for (const char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

bool IsKindNumber(const std::string& kind, double low, double high) {
    const auto v = NumberOf(kind);
    return v && *v == std::floor(*v) && *v >= low && *v <= high;
}

// Puts UTF-8 text into a fixed field of `capacity` GBK bytes; counts a cut.
template <class Field>
void PutText(Field& field, const std::string& utf8, std::size_t capacity, int& cut) {
    const std::string gbk = Utf8ToGbk(utf8);
    if (gbk.size() > capacity)
        ++cut;
    field.SetRaw(gbk);
}

} // namespace

std::string PreviewCaption(int column) {
    if (column < 0 || column >= kPreviewColumns)
        return {};
    if (column < 26)
        return std::string(1, static_cast<char>('A' + column));
    return "A" + std::to_string(column - 25);
}

int PreviewColumnOf(const std::string& caption) {
    for (int c = 0; c < kPreviewColumns; ++c)
        if (PreviewCaption(c) == caption)
            return c;
    return -1;
}

bool RowConsidered(long long row, long long rows, long long start, long long end) {
    return row >= start && row <= rows - end + 2 && row <= rows;
}

bool RowTaken(const std::string& code, const std::string& kind, bool divisions, bool items) {
    const bool kindIsNumber = NumberOf(kind).has_value();
    if (divisions && items) {
        const std::size_t n = Utf8Length(code);
        if (n == 9 || n == 12)
            return kindIsNumber ? IsKindNumber(kind, 8, 8) : kind == "清";
        return kindIsNumber ? IsKindNumber(kind, 1, 6) : kind == "部";
    }
    if (items)
        return kind == "8" || kind == "清";
    if (divisions)
        return IsKindNumber(kind, 1, 6) || kind == "部";
    return false;
}

std::optional<TImportResult> ImportSheetRows(const TSheetData& sheet, const TSheetImportSettings& s,
                                             TFBFXDataList& bill, bool tenderSide,
                                             IUserPrompt& prompt) {
    if (!s.haveSheet) {
        prompt.Info("请指定工作表!", "提示");
        return std::nullopt;
    }
    if (s.start.empty()) {
        prompt.Info("请指定起始行", "提示");
        return std::nullopt;
    }
    if (s.end.empty()) {
        prompt.Info("请指定末尾行", "提示");
        return std::nullopt;
    }
    std::array<int, kImportFields.size()> col{};
    for (std::size_t f = 0; f < kImportFields.size(); ++f) {
        if (s.mapping[f].empty()) {
            prompt.Info(std::string("请指定【") + kImportFields[f] + "】对应的列！", "提示");
            return std::nullopt;
        }
    }
    if (!s.divisions && !s.items) {
        prompt.Info("当前参数设置为空,请选择！", "提示");
        return std::nullopt;
    }
    for (std::size_t f = 0; f < kImportFields.size(); ++f)
        col[f] = PreviewColumnOf(s.mapping[f]);
    const long long start = DigitsValue(s.start), end = DigitsValue(s.end);
    if (start < 0 || end < 0) {
        prompt.Info("起始行和末尾行只能是数字", "提示");
        return std::nullopt;
    }

    const auto cell = [&](int row, std::size_t field) -> const std::string& {
        return sheet.Cell(row, col[field]);
    };
    TImportResult result;
    bill.Clear();
    for (int r = 1; r <= sheet.rows; ++r) {
        if (!RowConsidered(r, sheet.rows, start, end))
            continue;
        const std::string& code = cell(r - 1, 0);
        const std::string& kind = cell(r - 1, 1);
        if (!RowTaken(code, kind, s.divisions, s.items))
            continue;
        auto item = bill.NewItem();
        auto& rec = static_cast<TFBFXDataItem&>(*item).R();
        PutText(rec.Code, code, sizeof rec.Code.data, result.cut);
        PutText(rec.Name, cell(r - 1, 2), sizeof rec.Name.data - 1, result.cut);
        PutText(rec.Attr, cell(r - 1, 3), sizeof rec.Attr.data - 1, result.cut);
        PutText(rec.Unit, cell(r - 1, 4), sizeof rec.Unit.data, result.cut);
        rec.Quantity = NumberOf(cell(r - 1, 5)).value_or(0);
        PutText(rec.Remark, cell(r - 1, 6), sizeof rec.Remark.data, result.cut);
        PutText(rec.Type, kind, sizeof rec.Type.data, result.cut);
        // A new bill item carries no price yet: 系数 and every amount from
        // 建安单价 to 单价优惠, and 人工补差, are 0.
        rec.Ratio = rec.Rate = rec.Total = rec.EquipmentRate = rec.EquipmentTotal = 0;
        rec.Labor = rec.MaterialCost = rec.MachineCost = rec.Other = rec.Measures = 0;
        rec.Overhead = rec.Fees = rec.Profit = rec.Materialreserve = rec.Taxes = rec.RatePrivilege =
            0;
        rec.LaborReserve = 0;
        rec.DEID = 0;
        rec.RateClass = 0;
        rec.FlagLock = tenderSide ? 8 : 11;
        bill.Append(std::move(item));
        ++result.imported;
    }
    if (result.cut > 0)
        prompt.Info("有" + std::to_string(result.cut) + "处文字超出字段长度，已截断。", "提示");
    return result;
}

fs::path ExportTarget(const fs::path& chosen) {
    fs::path target = chosen;
    std::string ext = chosen.extension().string();
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".xlsx")
        return target;
    if (ext == ".xls")
        target.replace_extension(".xlsx");
    else
        target += ".xlsx";
    return target;
}

void WriteGridSheet(const TGridModel& grid, const fs::path& target) {
    TXlsxWriter w(target);
    const int columns = grid.ColumnCount();
    for (int c = 0; c < columns; ++c)
        if (grid.Column(c).visible)
            w.Text(0, c, grid.Column(c).caption.toStdString());
    for (int r = 0; r < grid.RowCount(); ++r)
        for (int c = 0; c < columns; ++c) {
            if (!grid.Column(c).visible)
                continue;
            const QVariant v = grid.Cell(r, c);
            if (!v.isValid() || v.isNull())
                continue;
            switch (v.typeId()) {
            case QMetaType::Double:
            case QMetaType::Float:
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::ULongLong:
                w.Number(r + 1, c, v.toDouble());
                break;
            case QMetaType::Bool:
                w.Boolean(r + 1, c, v.toBool());
                break;
            default:
                w.Text(r + 1, c, v.toString().toStdString());
                break;
            }
        }
    w.Close();
}

std::string SheetFailureText(const std::string& reason) {
    return "无法调用Excel!\n" + reason;
}

bool ExportGridToFile(const TGridModel& grid, const fs::path& chosen, IUserPrompt& prompt) {
    const fs::path target = ExportTarget(chosen);
    if (target != chosen) {
        const std::u8string name = target.filename().u8string();
        prompt.Info("数据将保存为Excel 2007及以上版本的格式：" +
                        std::string(name.begin(), name.end()),
                    "提示");
    }
    std::error_code ec;
    if (fs::exists(target, ec) &&
        prompt.OkCancel("文件已存在，是否要履盖?", "提示") != TPromptButton::Ok)
        return false;
    try {
        WriteGridSheet(grid, target);
    } catch (const ESheetError& e) {
        prompt.Info(SheetFailureText(e.what()), "提示");
        return false;
    }
    prompt.Info("数据导出成功！", "Excel导出");
    return true;
}

} // namespace kv
