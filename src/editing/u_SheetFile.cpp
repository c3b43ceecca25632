// Spreadsheet files: the .xlsx reader, the .xls reader and the .xlsx writer
// in one file because they share the cell model and the rule that a cell
// reads as the sheet shows it.
#include "editing/u_SheetFile.h"

#include "core/u_Archive.h"

#include <QByteArray>
#include <QXmlStreamReader>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <freexl.h>
#include <fstream>
#include <map>
#include <set>
#include <xlsxwriter.h>

namespace fs = std::filesystem;

namespace kv {
namespace {

// Excel's own limits; a reference beyond them is a damaged file.
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

std::string Utf8PathText(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

std::string Utf8(QStringView s) {
    return s.toString().toStdString();
}

// "BC12" -> column 54 (from 0) and row 11 (from 0); false for anything else.
bool ParseCellRef(QStringView ref, int& row, int& column) {
    int i = 0, col = 0, r = 0;
    const int n = static_cast<int>(ref.size());
    while (i < n && ref[i] >= u'A' && ref[i] <= u'Z') {
        col = col * 26 + (ref[i].unicode() - u'A' + 1);
        if (col > kMaxColumns)
            return false;
        ++i;
    }
    if (i == 0 || i == n)
        return false;
    for (; i < n; ++i) {
        if (ref[i] < u'0' || ref[i] > u'9')
            return false;
        r = r * 10 + (ref[i].unicode() - u'0');
        if (r > kMaxRows)
            return false;
    }
    if (r < 1)
        return false;
    row = r - 1;
    column = col - 1;
    return true;
}

// Sheet data filled cell by cell; keeps the first `keep` columns of each
// row and counts the full width.
class TSheetBuilder {
public:
    explicit TSheetBuilder(int keep) : keep_(keep) {}
    void Put(int row, int column, std::string text) {
        if (text.empty())
            return;
        data_.rows = std::max(data_.rows, row + 1);
        data_.columns = std::max(data_.columns, column + 1);
        if (column >= keep_)
            return;
        if (static_cast<int>(data_.cells.size()) <= row)
            data_.cells.resize(static_cast<std::size_t>(row) + 1);
        auto& cells = data_.cells[static_cast<std::size_t>(row)];
        if (static_cast<int>(cells.size()) <= column)
            cells.resize(static_cast<std::size_t>(column) + 1);
        cells[static_cast<std::size_t>(column)] = std::move(text);
    }
    void Erase(int row, int column) {
        if (row < static_cast<int>(data_.cells.size())) {
            auto& cells = data_.cells[static_cast<std::size_t>(row)];
            if (column < static_cast<int>(cells.size()))
                cells[static_cast<std::size_t>(column)].clear();
        }
    }
    int Rows() const { return static_cast<int>(data_.cells.size()); }
    TSheetData Take() {
        data_.cells.resize(static_cast<std::size_t>(data_.rows));
        return std::move(data_);
    }

private:
    int keep_;
    TSheetData data_;
};

// A number with the leading zeros of a number format made only of zeros
// ("000000"), as codes are often formatted.
std::string ZeroPadded(double value, int width) {
    std::string t = SheetNumberText(value);
    if (value >= 0 && value == std::floor(value) && static_cast<int>(t.size()) < width)
        t.insert(0, static_cast<std::size_t>(width - static_cast<int>(t.size())), '0');
    return t;
}

// ---- .xlsx -----------------------------------------------------------------

class TXlsxBook : public TSheetBook {
public:
    explicit TXlsxBook(const fs::path& file) : zip_(file, TArchiveSignatures::StandardZip()) {
        for (const auto& e : zip_.Entries())
            names_.insert(e.name);
        std::string workbook = "xl/workbook.xml";
        if (Has("_rels/.rels"))
            for (const auto& [id, rel] : ReadRels("_rels/.rels", ""))
                if (rel.second.ends_with("/officeDocument"))
                    workbook = rel.first;
        if (!Has(workbook))
            throw ESheetError("文件中没有工作簿（" + workbook + "）");
        const std::string folder = workbook.substr(0, workbook.rfind('/') + 1);
        const std::string relsName = folder + "_rels/" + workbook.substr(folder.size()) + ".rels";
        std::map<std::string, std::pair<std::string, std::string>> rels;
        if (Has(relsName))
            rels = ReadRels(relsName, folder);
        std::string shared = folder + "sharedStrings.xml", styles = folder + "styles.xml";
        for (const auto& [id, rel] : rels) {
            if (rel.second.ends_with("/sharedStrings"))
                shared = rel.first;
            else if (rel.second.ends_with("/styles"))
                styles = rel.first;
        }
        ReadWorkbook(workbook, rels, folder);
        if (Has(shared))
            ReadSharedStrings(shared);
        if (Has(styles))
            ReadStyles(styles);
    }

    const std::vector<std::string>& SheetNames() const override { return names; }

    TSheetData ReadSheet(int index) override {
        if (index < 0 || index >= static_cast<int>(paths_.size()))
            throw ESheetError("没有这个工作表");
        if (!Has(paths_[static_cast<std::size_t>(index)]))
            throw ESheetError("文件中没有工作表“" + names[static_cast<std::size_t>(index)] +
                              "”的内容");
        const std::string xml = Entry(paths_[static_cast<std::size_t>(index)]);
        QXmlStreamReader x(QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size())));
        TSheetBuilder b(kKeepColumns);
        int row = -1, column = -1;
        std::vector<std::pair<int, int>> mergedFrom, mergedTo;
        while (!x.atEnd()) {
            if (x.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QStringView name = x.name();
            if (name == u"row") {
                const QStringView r = x.attributes().value("r");
                int n = 0;
                if (!r.isEmpty()) {
                    bool ok = false;
                    n = r.toInt(&ok);
                    if (!ok || n < 1 || n > kMaxRows)
                        throw ESheetError("工作表的行号“" + Utf8(r) + "”无效");
                    row = n - 1;
                } else {
                    ++row;
                }
                column = -1;
            } else if (name == u"c") {
                const auto attrs = x.attributes();
                const QStringView ref = attrs.value("r");
                if (!ref.isEmpty()) {
                    if (!ParseCellRef(ref, row, column))
                        throw ESheetError("工作表的单元格“" + Utf8(ref) + "”无效");
                } else {
                    ++column;
                    if (row < 0)
                        row = 0;
                    if (column >= kMaxColumns)
                        throw ESheetError("工作表的列数超出范围");
                }
                const QString type = attrs.value("t").toString();
                const int style = attrs.value("s").toInt();
                b.Put(row, column, ReadCell(x, type, style));
            } else if (name == u"mergeCell") {
                const QStringView ref = x.attributes().value("ref");
                const qsizetype colon = ref.indexOf(u':');
                int r1, c1, r2, c2;
                if (colon > 0 && ParseCellRef(ref.left(colon), r1, c1) &&
                    ParseCellRef(ref.mid(colon + 1), r2, c2)) {
                    mergedFrom.emplace_back(r1, c1);
                    mergedTo.emplace_back(r2, c2);
                }
            }
        }
        if (x.hasError())
            throw ESheetError("工作表的XML有误：" + x.errorString().toStdString());
        // A merged range reads as its top-left cell; other cells of the
        // range are empty, whatever a writer left in them.
        for (std::size_t m = 0; m < mergedFrom.size(); ++m)
            for (int r = mergedFrom[m].first; r <= mergedTo[m].first && r < b.Rows(); ++r)
                for (int c = mergedFrom[m].second;
                     c <= std::min(mergedTo[m].second, kKeepColumns - 1); ++c)
                    if (r != mergedFrom[m].first || c != mergedFrom[m].second)
                        b.Erase(r, c);
        return b.Take();
    }

    // Columns kept per row: as many as anyone shows or maps.
    static constexpr int kKeepColumns = 256;
    std::vector<std::string> names;

private:
    bool Has(const std::string& name) const { return names_.count(name) > 0; }

    std::string Entry(const std::string& name) {
        try {
            return zip_.ReadEntry(name);
        } catch (const EArchiveError& e) {
            throw ESheetError(e.what());
        }
    }

    // A relationship's target as an entry name.
    static std::string Resolve(std::string target, const std::string& folder) {
        if (target.starts_with('/'))
            target.erase(0, 1);
        else
            target = folder + target;
        std::vector<std::string> parts;
        std::size_t p = 0;
        while (p <= target.size()) {
            const std::size_t q = std::min(target.find('/', p), target.size());
            const std::string part = target.substr(p, q - p);
            if (part == "..") {
                if (!parts.empty())
                    parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            p = q + 1;
        }
        std::string out;
        for (const auto& s : parts)
            out += (out.empty() ? "" : "/") + s;
        return out;
    }

    // Id -> (entry name, type).
    std::map<std::string, std::pair<std::string, std::string>> ReadRels(const std::string& name,
                                                                        const std::string& folder) {
        std::map<std::string, std::pair<std::string, std::string>> out;
        const std::string xml = Entry(name);
        QXmlStreamReader x(QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size())));
        while (!x.atEnd())
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"Relationship") {
                const auto a = x.attributes();
                out[Utf8(a.value("Id"))] = {Resolve(Utf8(a.value("Target")), folder),
                                            Utf8(a.value("Type"))};
            }
        if (x.hasError())
            throw ESheetError(name + "的XML有误：" + x.errorString().toStdString());
        return out;
    }

    void ReadWorkbook(const std::string& name,
                      const std::map<std::string, std::pair<std::string, std::string>>& rels,
                      const std::string& folder) {
        const std::string xml = Entry(name);
        QXmlStreamReader x(QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size())));
        while (!x.atEnd())
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"sheet") {
                const auto a = x.attributes();
                const std::string id = Utf8(a.value(
                    QStringLiteral(
                        "http://schemas.openxmlformats.org/officeDocument/2006/relationships"),
                    QStringLiteral("id")));
                const auto rel = rels.find(id);
                names.push_back(Utf8(a.value("name")));
                paths_.push_back(rel != rels.end()
                                     ? rel->second.first
                                     : folder + "worksheets/sheet" +
                                           std::to_string(paths_.size() + 1) + ".xml");
            }
        if (x.hasError())
            throw ESheetError("工作簿的XML有误：" + x.errorString().toStdString());
        if (names.empty())
            throw ESheetError("工作簿中没有工作表");
    }

    // The text of an <si> or <is>: its <t> elements, phonetic runs left out.
    static QString RichText(QXmlStreamReader& x) {
        QString text;
        int depth = 1, phonetic = 0;
        while (!x.atEnd() && depth > 0) {
            switch (x.readNext()) {
            case QXmlStreamReader::StartElement:
                ++depth;
                if (x.name() == u"rPh")
                    ++phonetic;
                else if (x.name() == u"t" && phonetic == 0) {
                    text += x.readElementText();
                    --depth;
                }
                break;
            case QXmlStreamReader::EndElement:
                --depth;
                if (x.name() == u"rPh")
                    --phonetic;
                break;
            default:
                break;
            }
        }
        return text;
    }

    void ReadSharedStrings(const std::string& name) {
        const std::string xml = Entry(name);
        QXmlStreamReader x(QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size())));
        while (!x.atEnd())
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"si")
                shared_.push_back(RichText(x).toStdString());
        if (x.hasError())
            throw ESheetError("共享字符串的XML有误：" + x.errorString().toStdString());
    }

    // The zero-padding width of each cell style (0: none).
    void ReadStyles(const std::string& name) {
        const std::string xml = Entry(name);
        QXmlStreamReader x(QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size())));
        std::map<int, int> zeros; // numFmtId -> width
        bool inCellXfs = false;
        while (!x.atEnd()) {
            const auto t = x.readNext();
            if (t == QXmlStreamReader::EndElement && x.name() == u"cellXfs")
                inCellXfs = false;
            if (t != QXmlStreamReader::StartElement)
                continue;
            if (x.name() == u"numFmt") {
                QString code = x.attributes().value("formatCode").toString();
                code.remove(u'"');
                if (!code.isEmpty() && code.count(u'0') == code.size())
                    zeros[x.attributes().value("numFmtId").toInt()] = static_cast<int>(code.size());
            } else if (x.name() == u"cellXfs") {
                inCellXfs = true;
            } else if (inCellXfs && x.name() == u"xf") {
                const auto z = zeros.find(x.attributes().value("numFmtId").toInt());
                styleZeros_.push_back(z == zeros.end() ? 0 : z->second);
            }
        }
        // A damaged style part costs the zero padding only.
        if (x.hasError())
            styleZeros_.clear();
    }

    std::string ReadCell(QXmlStreamReader& x, const QString& type, int style) {
        std::string value;
        bool inline_ = false;
        while (!x.atEnd()) {
            const auto t = x.readNext();
            if (t == QXmlStreamReader::EndElement && x.name() == u"c")
                break;
            if (t != QXmlStreamReader::StartElement)
                continue;
            if (x.name() == u"v")
                value = x.readElementText().toStdString();
            else if (x.name() == u"is") {
                value = RichText(x).toStdString();
                inline_ = true;
            }
        }
        if (inline_ || type == u"inlineStr" || type == u"str" || type == u"e" || type == u"d")
            return value;
        if (type == u"s") {
            std::size_t i = 0;
            const auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), i);
            if (ec != std::errc() || p != value.data() + value.size() || i >= shared_.size())
                throw ESheetError("单元格引用了不存在的共享字符串“" + value + "”");
            return shared_[i];
        }
        if (type == u"b")
            return value == "1" ? "TRUE" : value.empty() ? std::string() : "FALSE";
        if (value.empty())
            return value;
        double d = 0;
        const auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), d);
        if (ec != std::errc() || p != value.data() + value.size())
            return value;
        const int width = style >= 0 && style < static_cast<int>(styleZeros_.size())
                              ? styleZeros_[static_cast<std::size_t>(style)]
                              : 0;
        return width > 0 ? ZeroPadded(d, width) : SheetNumberText(d);
    }

    TArchiveReader zip_;
    std::set<std::string> names_;
    std::vector<std::string> paths_;
    std::vector<std::string> shared_;
    std::vector<int> styleZeros_;
};

// ---- .xls ------------------------------------------------------------------

std::string FreeXlError(int code) {
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return "文件不存在";
    case FREEXL_INSUFFICIENT_MEMORY:
        return "内存不足";
    case FREEXL_INVALID_CFBF_HEADER:
        return "不是Excel 97-2003工作簿";
    case FREEXL_CRAFTED_FILE:
        return "文件已损坏";
    case FREEXL_UNSUPPORTED_CHARSET:
        return "不支持的字符集";
    default:
        return "文件已损坏或不是Excel 97-2003工作簿（错误 " + std::to_string(code) + "）";
    }
}

class TXlsBook : public TSheetBook {
public:
    explicit TXlsBook(const fs::path& file) {
        const int rc = freexl_open(Utf8PathText(file).c_str(), &handle_);
        if (rc != FREEXL_OK) {
            handle_ = nullptr;
            throw ESheetError(FreeXlError(rc));
        }
        unsigned int count = 0;
        if (freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
            throw ESheetError("读不出工作表的数目");
        unsigned int password = 0;
        if (freexl_get_info(handle_, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK &&
            password == FREEXL_BIFF_OBFUSCATED)
            throw ESheetError("文件有密码保护");
        for (unsigned short i = 0; i < count; ++i) {
            const char* name = nullptr;
            if (freexl_get_worksheet_name(handle_, i, &name) != FREEXL_OK || !name)
                throw ESheetError("读不出工作表的名称");
            names_.emplace_back(name);
        }
        if (names_.empty())
            throw ESheetError("工作簿中没有工作表");
    }
    ~TXlsBook() override {
        if (handle_)
            freexl_close(handle_);
    }
    const std::vector<std::string>& SheetNames() const override { return names_; }

    TSheetData ReadSheet(int index) override {
        if (index < 0 || index >= static_cast<int>(names_.size()))
            throw ESheetError("没有这个工作表");
        int rc = freexl_select_active_worksheet(handle_, static_cast<unsigned short>(index));
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (rc == FREEXL_OK)
            rc = freexl_worksheet_dimensions(handle_, &rows, &columns);
        if (rc != FREEXL_OK)
            throw ESheetError(FreeXlError(rc));
        TSheetBuilder b(256);
        for (unsigned int r = 0; r < rows && r < static_cast<unsigned>(kMaxRows); ++r)
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue v{};
                if (freexl_get_cell_value(handle_, r, c, &v) != FREEXL_OK)
                    continue;
                std::string text;
                switch (v.type) {
                case FREEXL_CELL_INT:
                    text = std::to_string(v.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    text = SheetNumberText(v.value.double_value);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    if (v.value.text_value)
                        text = v.value.text_value;
                    break;
                default:
                    break;
                }
                b.Put(static_cast<int>(r), c, std::move(text));
            }
        return b.Take();
    }

private:
    const void* handle_ = nullptr;
    std::vector<std::string> names_;
};

} // namespace

const std::string& TSheetData::Cell(int row, int column) const {
    static const std::string empty;
    if (row < 0 || column < 0 || row >= static_cast<int>(cells.size()))
        return empty;
    const auto& r = cells[static_cast<std::size_t>(row)];
    return column < static_cast<int>(r.size()) ? r[static_cast<std::size_t>(column)] : empty;
}

std::unique_ptr<TSheetBook> TSheetBook::Open(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw ESheetError("文件打不开：" + Utf8PathText(file));
    char head[8] = {};
    in.read(head, sizeof head);
    const std::string magic(head, static_cast<std::size_t>(in.gcount()));
    in.close();
    try {
        if (magic.starts_with("PK\x03\x04"))
            return std::make_unique<TXlsxBook>(file);
        if (magic == std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
            return std::make_unique<TXlsBook>(file);
    } catch (const EArchiveError& e) {
        throw ESheetError(e.what());
    }
    throw ESheetError("不是Excel文件（.xls或.xlsx）");
}

std::string SheetNumberText(double value) {
    if (!std::isfinite(value))
        return std::isnan(value) ? "#NUM!" : value > 0 ? "#DIV/0!" : "-#DIV/0!";
    // The sheet keeps 15 significant digits; what it shows has no more.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    double shown = 0;
    std::from_chars(buf, buf + std::char_traits<char>::length(buf), shown);
    if (shown == 0)
        return "0";
    char out[400];
    const auto [p, ec] = std::to_chars(out, out + sizeof out, shown, std::chars_format::fixed);
    return ec == std::errc() ? std::string(out, p) : std::string(buf);
}

// ---- writing ---------------------------------------------------------------

struct TXlsxWriter::Impl {
    fs::path target, temp;
    lxw_workbook* book = nullptr;
    lxw_worksheet* sheet = nullptr;
    lxw_error error = LXW_NO_ERROR;

    void Check(lxw_error e) {
        if (e != LXW_NO_ERROR && error == LXW_NO_ERROR)
            error = e;
    }
};

TXlsxWriter::TXlsxWriter(const fs::path& target, const std::string& sheetName)
    : d_(std::make_unique<Impl>()) {
    d_->target = target;
    d_->temp = target;
    d_->temp += ".part";
    lxw_workbook_options options{};
    // Rows go straight to a temporary file: big sheets need little memory.
    options.constant_memory = LXW_TRUE;
    d_->book = workbook_new_opt(Utf8PathText(d_->temp).c_str(), &options);
    if (!d_->book)
        throw ESheetError("不能创建文件：" + Utf8PathText(target));
    d_->sheet = workbook_add_worksheet(d_->book, sheetName.c_str());
    if (!d_->sheet) {
        workbook_close(d_->book);
        d_->book = nullptr;
        std::error_code ec;
        fs::remove(d_->temp, ec);
        throw ESheetError("不能创建工作表：" + sheetName);
    }
}

TXlsxWriter::~TXlsxWriter() {
    if (d_->book) {
        workbook_close(d_->book);
        std::error_code ec;
        fs::remove(d_->temp, ec);
    }
}

void TXlsxWriter::Text(int row, int column, const std::string& utf8) {
    if (!utf8.empty())
        d_->Check(worksheet_write_string(d_->sheet, static_cast<lxw_row_t>(row),
                                         static_cast<lxw_col_t>(column), utf8.c_str(), nullptr));
}

void TXlsxWriter::Number(int row, int column, double value) {
    d_->Check(worksheet_write_number(d_->sheet, static_cast<lxw_row_t>(row),
                                     static_cast<lxw_col_t>(column), value, nullptr));
}

void TXlsxWriter::Boolean(int row, int column, bool value) {
    d_->Check(worksheet_write_boolean(d_->sheet, static_cast<lxw_row_t>(row),
                                      static_cast<lxw_col_t>(column), value ? 1 : 0, nullptr));
}

void TXlsxWriter::Close() {
    const lxw_error closed = workbook_close(d_->book);
    d_->book = nullptr;
    std::error_code ec;
    const lxw_error e = d_->error != LXW_NO_ERROR ? d_->error : closed;
    if (e != LXW_NO_ERROR) {
        fs::remove(d_->temp, ec);
        throw ESheetError(std::string("文件写入失败：") + lxw_strerror(e));
    }
    fs::rename(d_->temp, d_->target, ec);
    if (ec) {
        fs::remove(d_->temp, ec);
        throw ESheetError("文件写入失败：" + Utf8PathText(d_->target));
    }
}

} // namespace kv
