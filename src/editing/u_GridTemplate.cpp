#include "editing/u_GridTemplate.h"

#include "core/u_Codec.h"
#include "core/u_FileUtil.h"

#include <QLocale>

#include <stdexcept>
#include <vector>

namespace kv {
namespace {

constexpr std::string_view kMagic = "KVBD-GRID-TEMPLATE";
constexpr int kVersion = 1;

std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

std::string Unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char n = s[++i];
        out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    }
    return out;
}

std::vector<std::string_view> Split(std::string_view line, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = line.find(sep); i != std::string_view::npos; i = line.find(sep, start)) {
        parts.push_back(line.substr(start, i - start));
        start = i + 1;
    }
    parts.push_back(line.substr(start));
    return parts;
}

std::string CellText(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest).toStdString();
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? "true" : "false";
    return v.toString().toStdString();
}

bool InGrid(const TDataControl& view, int position) {
    return view.Grid() && position >= 0 && position <= 99 && position < view.Grid()->ColumnCount();
}

} // namespace

std::string SaveGridTemplate(const TDataControl& view) {
    const auto& fields = view.Def().fields;
    std::string text = std::string(kMagic) + " " + std::to_string(kVersion) + "\r\nFIELDS";
    for (const char* f : fields)
        text += std::string("\t") + f;
    text += "\r\n";
    const TGridModel* grid = view.Grid();
    for (int r = 0; grid && r < grid->RowCount(); ++r) {
        text += "ROW";
        for (const char* f : fields) {
            const int p = view.FieldPosition(f);
            text += "\t" + Escape(InGrid(view, p) ? CellText(grid->Cell(r, p)) : std::string());
        }
        text += "\r\n";
    }
    return Utf8ToGbk(text);
}

void LoadGridTemplate(TDataControl& view, std::string_view bytes) {
    const std::string text = DecodeText(bytes);
    std::vector<std::string_view> lines = Split(text, '\n');
    for (auto& l : lines)
        if (!l.empty() && l.back() == '\r')
            l.remove_suffix(1);
    const auto header = Split(lines.front(), ' ');
    if (header.size() != 2 || header[0] != kMagic)
        throw std::runtime_error("不是表格模板文件");
    if (header[1] != std::to_string(kVersion))
        throw std::runtime_error("表格模板的版本不受支持：" + std::string(header[1]));
    if (lines.size() < 2 || !lines[1].starts_with("FIELDS"))
        throw std::runtime_error("表格模板缺少字段行");
    // Template fields to grid positions; fields this grid does not have are skipped.
    std::vector<int> positions;
    const auto names = Split(lines[1], '\t');
    for (std::size_t i = 1; i < names.size(); ++i)
        positions.push_back(view.FieldPosition(std::string(names[i])));
    TGridModel* grid = view.Grid();
    if (!grid)
        return;
    grid->BeginUpdate();
    grid->Clear();
    for (std::size_t l = 2; l < lines.size(); ++l) {
        const auto cells = Split(lines[l], '\t');
        if (cells.front() != "ROW")
            continue;
        const int row = grid->AppendRow();
        for (std::size_t c = 1; c < cells.size() && c - 1 < positions.size(); ++c) {
            const int p = positions[c - 1];
            if (!InGrid(view, p))
                continue;
            const QString value = QString::fromStdString(Unescape(cells[c]));
            QVariant cell = value.isEmpty() ? QVariant() : QVariant(value);
            if (const TNumberKind kind = view.NumberKindAt(p); kind != TNumberKind::None)
                cell = TGridModel::ParseNumberCell(value, kind).value_or(QVariant());
            grid->SetCell(row, p, cell, false);
        }
    }
    grid->EndUpdate();
}

void WriteGridTemplate(const std::filesystem::path& file, const TDataControl& view) {
    WriteFileAtomic(file, SaveGridTemplate(view));
}

bool ReadGridTemplate(const std::filesystem::path& file, TDataControl& view) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return false;
    std::string bytes;
    try {
        bytes = ReadFileBytes(file);
    } catch (const std::exception&) {
        return false; // gone between the look and the read
    }
    LoadGridTemplate(view, bytes);
    return true;
}

} // namespace kv
