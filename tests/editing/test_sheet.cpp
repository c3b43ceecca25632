// Spreadsheet import and export of the bill pages: our .xlsx reader over
// sheets that libxlsxwriter writes, the import's row test and records, and
// the export of a grid.

#include "editing/uKVGrid.h"
#include "editing/u_ImportData.h"
#include "core/u_Archive.h"
#include "core/u_Codec.h"
#include "store/uKVData.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <variant>
#include <xlsxwriter.h>

namespace fs = std::filesystem;
using namespace kv;

namespace {

using TValue = std::variant<std::string, double>;
using TRows = std::vector<std::vector<TValue>>;

// A minimal Excel 97-2003 workbook (BIFF8 in a compound file) with one
// sheet "清单": the caption row 编码/类别, then 500101001001 stored as a
// number with 清, then the text 5001 with the number 2.
std::string XlsWorkbook() {
    std::string wb;
    const auto u16 = [](std::string& s, unsigned v) {
        s += char(v & 0xFF), s += char((v >> 8) & 0xFF);
    };
    const auto u32 = [&](std::string& s, unsigned v) { u16(s, v & 0xFFFF), u16(s, v >> 16); };
    const auto record = [&](unsigned type, const std::string& data) {
        u16(wb, type);
        u16(wb, static_cast<unsigned>(data.size()));
        wb += data;
    };
    const auto utf16 = [&](const std::u16string& t) {
        std::string s;
        for (const char16_t c : t)
            u16(s, c);
        return s;
    };
    const auto bof = [&](unsigned kind) {
        std::string d;
        u16(d, 0x0600), u16(d, kind), u16(d, 0x0DBB), u16(d, 0x07CC), u32(d, 0), u32(d, 6);
        record(0x0809, d);
    };
    bof(0x0005);
    record(0x0042, std::string("\xB0\x04", 2)); // CODEPAGE 1200
    record(0x0022, std::string(2, '\0'));       // DATEMODE 1900
    // The compound file keeps streams under 4 096 bytes elsewhere: pad.
    for (int i = 0; i < 36; ++i)
        record(0x005C, std::string(112, ' ')); // WRITEACCESS
    std::string xf;
    u16(xf, 0), u16(xf, 0), u16(xf, 0xFFF5), u16(xf, 0x20);
    xf += std::string(12, '\0');
    for (int i = 0; i < 16; ++i)
        record(0x00E0, xf);
    const std::size_t boundsheet = wb.size() + 4;
    std::string bs;
    u32(bs, 0), bs += '\0', bs += '\0', bs += char(2), bs += char(1), bs += utf16(u"清单");
    record(0x0085, bs);
    const std::u16string strings[] = {u"编码", u"类别", u"清", u"5001"};
    std::string sst;
    u32(sst, 4), u32(sst, 4);
    for (const auto& t : strings)
        u16(sst, static_cast<unsigned>(t.size())), sst += char(1), sst += utf16(t);
    record(0x00FC, sst);
    record(0x000A, {});
    const auto sheetStart = static_cast<unsigned>(wb.size());
    for (int i = 0; i < 4; ++i)
        wb[boundsheet + static_cast<std::size_t>(i)] = char((sheetStart >> (8 * i)) & 0xFF);
    bof(0x0010);
    std::string dim;
    u32(dim, 0), u32(dim, 3), u16(dim, 0), u16(dim, 2), u16(dim, 0);
    record(0x0200, dim);
    const auto label = [&](unsigned r, unsigned c, unsigned i) {
        std::string d;
        u16(d, r), u16(d, c), u16(d, 15), u32(d, i);
        record(0x00FD, d);
    };
    const auto number = [&](unsigned r, unsigned c, double v) {
        std::string d;
        u16(d, r), u16(d, c), u16(d, 15);
        d.append(reinterpret_cast<const char*>(&v), 8);
        record(0x0203, d);
    };
    label(0, 0, 0), label(0, 1, 1), number(1, 0, 500101001001.0), label(1, 1, 2), label(2, 0, 3),
        number(2, 1, 2);
    record(0x000A, {});

    // The compound file: header, one FAT sector, one directory sector, the stream.
    const unsigned streamSectors = static_cast<unsigned>((wb.size() + 511) / 512);
    std::string f;
    f += std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(16, '\0');
    u16(f, 0x3E), u16(f, 3), u16(f, 0xFFFE), u16(f, 9), u16(f, 6);
    f += std::string(6, '\0');
    u32(f, 0), u32(f, 1), u32(f, 1), u32(f, 0), u32(f, 4096), u32(f, 0xFFFFFFFE), u32(f, 0),
        u32(f, 0xFFFFFFFE), u32(f, 0);
    u32(f, 0);
    for (int i = 1; i < 109; ++i)
        u32(f, 0xFFFFFFFF);
    std::string fat;
    u32(fat, 0xFFFFFFFD), u32(fat, 0xFFFFFFFE);
    for (unsigned i = 0; i < streamSectors; ++i)
        u32(fat, i + 1 < streamSectors ? 3 + i : 0xFFFFFFFE);
    while (fat.size() < 512)
        u32(fat, 0xFFFFFFFF);
    const auto entry = [&](const std::u16string& name, unsigned type, unsigned child,
                           unsigned start, unsigned size) {
        std::string e = utf16(name);
        e.resize(64, '\0');
        u16(e, name.empty() ? 0 : static_cast<unsigned>(2 * name.size() + 2));
        e += char(type), e += char(1);
        u32(e, 0xFFFFFFFF), u32(e, 0xFFFFFFFF), u32(e, child);
        e += std::string(36, '\0');
        u32(e, start), u32(e, size), u32(e, 0);
        return e;
    };
    std::string dir = entry(u"Root Entry", 5, 1, 0xFFFFFFFE, 0) +
                      entry(u"Workbook", 2, 0xFFFFFFFF, 2, static_cast<unsigned>(wb.size())) +
                      entry(u"", 0, 0xFFFFFFFF, 0, 0) + entry(u"", 0, 0xFFFFFFFF, 0, 0);
    wb.resize(streamSectors * 512, '\0');
    return f + fat + dir + wb;
}

class SheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("kvbd-sheet-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Writes rows with libxlsxwriter (shared strings unless `inlineStrings`).
    fs::path Write(const std::string& name, const TRows& rows, bool inlineStrings = false,
                   const std::function<void(lxw_workbook*, lxw_worksheet*)>& more = {}) {
        const fs::path file = dir / name;
        lxw_workbook_options o{};
        o.constant_memory = inlineStrings ? LXW_TRUE : LXW_FALSE;
        lxw_workbook* wb = workbook_new_opt(file.c_str(), &o);
        lxw_worksheet* ws = workbook_add_worksheet(wb, "清单");
        workbook_add_worksheet(wb, "第二页");
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < rows[r].size(); ++c) {
                if (const auto* s = std::get_if<std::string>(&rows[r][c])) {
                    if (!s->empty())
                        worksheet_write_string(ws, static_cast<lxw_row_t>(r),
                                               static_cast<lxw_col_t>(c), s->c_str(), nullptr);
                } else {
                    worksheet_write_number(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                           std::get<double>(rows[r][c]), nullptr);
                }
            }
        if (more)
            more(wb, ws);
        EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
        return file;
    }

    static TSheetData Read(const fs::path& file, int sheet = 0) {
        return TSheetBook::Open(file)->ReadSheet(sheet);
    }

    // A bill sheet: a caption row, then one row per (code, kind) with the
    // name 名称N, feature, unit m3 and quantity N + 0.5.
    static TRows Bill(const std::vector<std::pair<TValue, TValue>>& items) {
        TRows rows{{std::string("编码"), std::string("类别"), std::string("名称"),
                    std::string("特征"), std::string("单位"), std::string("数量"),
                    std::string("备注")}};
        for (std::size_t i = 0; i < items.size(); ++i)
            rows.push_back({items[i].first, items[i].second, "名称" + std::to_string(i + 2),
                            std::string("特征"), std::string("m3"), i + 2.5, std::string("备注")});
        return rows;
    }

    static TSheetImportSettings Mapped(bool divisions, bool items) {
        TSheetImportSettings s;
        s.haveSheet = true;
        s.mapping = {"A", "B", "C", "D", "E", "F", "G"};
        s.divisions = divisions;
        s.items = items;
        return s;
    }

    std::vector<std::string> Codes() const {
        std::vector<std::string> out;
        for (int i = 0; i < bill.Count(); ++i)
            out.push_back(bill.Items(i)->R().Code.Get());
        return out;
    }

    fs::path dir;
    TFBFXDataList bill;
    TScriptedPrompt prompt;
};

TEST_F(SheetTest, CellsReadAsTheSheetShowsThem) {
    const TRows rows = {{std::string("08"), 500101001001.0, 12.5, 0.1 + 0.2},
                        {std::string("部"), 45000.0, -3.0, 1e-7},
                        {std::string(), std::string(), std::string(), std::string(), 7.0}};
    for (const bool inlineStrings : {false, true}) {
        SCOPED_TRACE(inlineStrings ? "inline strings" : "shared strings");
        const TSheetData s = Read(Write(inlineStrings ? "i.xlsx" : "s.xlsx", rows, inlineStrings));
        EXPECT_EQ(s.rows, 3);
        EXPECT_EQ(s.columns, 5);
        const std::vector<std::string> expected = {"08", "500101001001", "12.5", "0.3",
                                                   "部", "45000",        "-3",   "0.0000001"};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(s.Cell(i / 4, i % 4), expected[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(s.Cell(2, 0), "");
        EXPECT_EQ(s.Cell(2, 4), "7");
    }
}

TEST_F(SheetTest, ZeroPaddedFormatMergedCellsAndSheetNames) {
    const fs::path file =
        Write("f.xlsx", {{std::string("x")}}, false, [](lxw_workbook* wb, lxw_worksheet* ws) {
            lxw_format* zeros = workbook_add_format(wb);
            format_set_num_format(zeros, "000000000");
            worksheet_write_number(ws, 1, 0, 500101.0, zeros);
            // A writer that leaves values in the covered cells of a merge.
            worksheet_write_string(ws, 2, 2, "covered", nullptr);
            worksheet_merge_range(ws, 2, 1, 3, 2, "合并", nullptr);
            worksheet_write_string(ws, 2, 2, "covered", nullptr);
        });
    auto book = TSheetBook::Open(file);
    EXPECT_EQ(book->SheetNames(), (std::vector<std::string>{"清单", "第二页"}));
    const TSheetData s = book->ReadSheet(0);
    EXPECT_EQ(s.Cell(1, 0), "000500101");
    EXPECT_EQ(s.Cell(2, 1), "合并");
    EXPECT_EQ(s.Cell(2, 2), "");
    EXPECT_EQ(book->ReadSheet(1).rows, 0);
}

// A package written by hand the way Excel writes it: 17-digit numbers, rich
// text with a phonetic run, values left in the covered cells of a merge,
// cells without a reference, an absolute relationship target.
TEST_F(SheetTest, PackageAsExcelWritesIt) {
    const fs::path file = dir / "excel.xlsx";
    TArchiveWriter zip(file, TArchiveSignatures::StandardZip());
    zip.AddData(
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="/xl/workbook.xml"/></Relationships>)",
        "_rels/.rels");
    zip.AddData(
        R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets><sheet name="清单" sheetId="1" r:id="rId9"/></sheets></workbook>)",
        "xl/workbook.xml");
    zip.AddData(
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="sheets/../worksheets/bill.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="strings.xml"/></Relationships>)",
        "xl/_rels/workbook.xml.rels");
    zip.AddData(
        R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="2" uniqueCount="2">
<si><r><rPr><b/></rPr><t>项目</t></r><r><t xml:space="preserve">编码 </t></r><rPh sb="0" eb="2"><t>xiangmu</t></rPh></si>
<si><t>清</t></si></sst>)",
        "xl/strings.xml");
    zip.AddData(
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1"><v>0.30000000000000004</v></c><c r="D1" t="b"><v>1</v></c></row>
<row r="3"><c r="A3"><v>500101001001</v></c><c><v>1.2E+11</v></c><c t="str"><f>A3&amp;""</f><v>08</v></c><c t="e"><v>#N/A</v></c></row>
<row r="4"><c r="B4" t="inlineStr"><is><t>合并</t></is></c><c r="C4" t="inlineStr"><is><t>covered</t></is></c></row>
</sheetData><mergeCells count="1"><mergeCell ref="B4:C5"/></mergeCells></worksheet>)",
        "xl/worksheets/bill.xml");
    zip.Commit();
    auto book = TSheetBook::Open(file);
    EXPECT_EQ(book->SheetNames(), std::vector<std::string>{"清单"});
    const TSheetData s = book->ReadSheet(0);
    EXPECT_EQ(s.rows, 4);
    EXPECT_EQ(s.columns, 4);
    const std::vector<std::string> expected = {
        "项目编码 ",    "清",           "0.3", "TRUE", "", "",     "", "",
        "500101001001", "120000000000", "08",  "#N/A", "", "合并", "", ""};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(s.Cell(i / 4, i % 4), expected[static_cast<std::size_t>(i)]) << i;
}

TEST_F(SheetTest, XlsWorkbookReadThroughFreexl) {
    const fs::path file = dir / "bill.xls";
    std::ofstream(file, std::ios::binary) << XlsWorkbook();
    auto book = TSheetBook::Open(file);
    EXPECT_EQ(book->SheetNames(), std::vector<std::string>{"清单"});
    const TSheetData s = book->ReadSheet(0);
    EXPECT_EQ(s.rows, 3);
    EXPECT_EQ(s.columns, 2);
    const std::vector<std::string> expected = {"编码", "类别", "500101001001", "清", "5001", "2"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(s.Cell(i / 2, i % 2), expected[static_cast<std::size_t>(i)]) << i;
}

TEST_F(SheetTest, UnreadableFilesSayWhy) {
    const auto put = [&](const char* name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return dir / name;
    };
    const fs::path good = Write("good.xlsx", {{std::string("a")}});
    std::ifstream in(good, std::ios::binary);
    const std::string zip((std::istreambuf_iterator<char>(in)), {});
    const struct {
        fs::path file;
        const char* reason;
    } cases[] = {
        {put("text.xlsx", "编码,名称\n1,土方\n"), "不是Excel文件"},
        {put("cut.xlsx", zip.substr(0, zip.size() / 2)), ""},
        {put("broken.xls",
             std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, 'x')),
         ""},
        {dir / "missing.xlsx", "文件打不开"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        try {
            Read(c.file);
            ADD_FAILURE() << "read";
        } catch (const ESheetError& e) {
            EXPECT_NE(std::string(e.what()), "");
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(SheetFailureText("坏了"), "无法调用Excel!\n坏了");
}

// Which rows of a 10-row sheet are considered, by start and end.
TEST_F(SheetTest, StartAndEndRows) {
    std::vector<std::pair<TValue, TValue>> items;
    for (int i = 2; i <= 10; ++i)
        items.emplace_back(std::string("50010100") + std::to_string(i % 10), std::string("清"));
    const TSheetData s = Read(Write("rows.xlsx", Bill(items)));
    ASSERT_EQ(s.rows, 10);
    const struct {
        const char *start, *end;
        int first, last;
    } cases[] = {{"2", "0", 2, 10}, {"2", "1", 2, 10}, {"2", "2", 2, 10},  {"2", "3", 2, 9},
                 {"5", "3", 5, 9},  {"1", "12", 1, 0}, {"11", "0", 11, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + "/" + c.end);
        TSheetImportSettings st = Mapped(true, true);
        st.start = c.start;
        st.end = c.end;
        const auto r = ImportSheetRows(s, st, bill, true, prompt);
        ASSERT_TRUE(r);
        std::vector<std::string> expected;
        for (int row = std::max(c.first, 2); row <= c.last; ++row)
            expected.push_back("50010100" + std::to_string(row % 10));
        EXPECT_EQ(Codes(), expected);
    }
}

TEST_F(SheetTest, RowTestOfTheCheckedBoxes) {
    const struct {
        const char* code;
        const char* kind;
        bool divisions, items, taken;
    } cases[] = {
        {"500101001", "清", true, true, true},   {"500101001", "部", true, true, false},
        {"500101001001", "8", true, true, true}, {"500101001001", "08", true, true, true},
        {"5001", "部", true, true, true},        {"5001", "清", true, true, false},
        {"5001", "3", true, true, true},         {"5001", "7", true, true, false},
        {"500101001", "08", false, true, false}, {"500101001", "8", false, true, true},
        {"500101001", "清", false, true, true},  {"5001", "2", true, false, true},
        {"5001", "部", true, false, true},       {"5001", "2.5", true, false, false},
        {"5001", "清", true, false, false},      {"5001", "部", false, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RowTaken(c.code, c.kind, c.divisions, c.items), c.taken)
            << c.code << " " << c.kind << " " << c.divisions << c.items;
}

TEST_F(SheetTest, ImportedRecordsAsTypedAndLockedBySide) {
    std::string longName(2046, 'x'); // then 混 across the 2 047-byte limit: 3 000 GBK bytes in all
    for (int i = 0; i < 477; ++i)
        longName += "混";
    TRows rows = Bill({{500101001001.0, std::string("清")},
                       {std::string("500101"), 2.0},
                       {std::string("5002"), std::string("部")},
                       {std::string("500101002"), std::string("08")}});
    rows[1][2] = longName;
    rows[2][5] = std::string("约3");
    const TSheetData s = Read(Write("bill.xlsx", rows));
    for (const bool tender : {true, false}) {
        SCOPED_TRACE(tender ? "tender" : "bid");
        TScriptedPrompt p;
        const auto r = ImportSheetRows(s, Mapped(true, false), bill, tender, p);
        ASSERT_TRUE(r);
        ASSERT_EQ(Codes(), (std::vector<std::string>{"500101", "5002"}));
        EXPECT_EQ(bill.Items(0)->R().Type.Get(), "2");
        EXPECT_EQ(bill.Items(1)->R().Type.Get(), "部");

        ASSERT_TRUE(ImportSheetRows(s, Mapped(true, true), bill, tender, p));
        ASSERT_EQ(Codes(),
                  (std::vector<std::string>{"500101001001", "500101", "5002", "500101002"}));
        const auto& rec = bill.Items(0)->R();
        EXPECT_EQ(rec.FlagLock, tender ? 8 : 11);
        EXPECT_EQ(rec.Quantity, 2.5);
        EXPECT_EQ(bill.Items(1)->R().Quantity, 0); // 约3 is no number
        EXPECT_EQ(rec.Unit.Get(), "m3");
        EXPECT_EQ(rec.Attr.Get(), "特征");
        EXPECT_EQ(rec.Remark.Get(), "备注");
        for (const double v :
             {rec.Ratio, rec.Rate, rec.Total, rec.EquipmentRate, rec.EquipmentTotal, rec.Labor,
              rec.MaterialCost, rec.MachineCost, rec.Other, rec.Measures, rec.Overhead, rec.Fees,
              rec.Profit, rec.Materialreserve, rec.Taxes, rec.RatePrivilege, rec.LaborReserve})
            EXPECT_EQ(v, 0);
        EXPECT_EQ(rec.DEID, 0);
        EXPECT_EQ(rec.RateClass, 0);
        EXPECT_EQ(rec.ArchitecturePriceUpper, EmptyNumberF); // new-record defaults stay
        // The 3 000-byte name is cut without splitting a character.
        EXPECT_EQ(Utf8ToGbk(longName).size(), 3000u);
        EXPECT_EQ(rec.Name.Get(), std::string(2046, 'x'));
        ASSERT_FALSE(p.Shown().empty());
        EXPECT_EQ(p.Shown().back().text, "有1处文字超出字段长度，已截断。");
    }
}

TEST_F(SheetTest, RefusedSettingsLeaveTheBill) {
    bill.Add();
    const TSheetData s =
        Read(Write("r.xlsx", Bill({{std::string("500101001"), std::string("清")}})));
    const auto with = [](const std::function<void(TSheetImportSettings&)>& change) {
        TSheetImportSettings st = Mapped(true, true);
        change(st);
        return st;
    };
    const struct {
        TSheetImportSettings settings;
        const char* message;
    } cases[] = {
        {with([](auto& s) { s.haveSheet = false; }), "请指定工作表!"},
        {with([](auto& s) { s.start.clear(); }), "请指定起始行"},
        {with([](auto& s) { s.end.clear(); }), "请指定末尾行"},
        {with([](auto& s) { s.mapping[1].clear(); }), "请指定【类别】对应的列！"},
        {with([](auto& s) { s.divisions = s.items = false; }), "当前参数设置为空,请选择！"},
    };
    for (const auto& c : cases) {
        TScriptedPrompt p;
        EXPECT_FALSE(ImportSheetRows(s, c.settings, bill, true, p));
        ASSERT_EQ(p.Shown().size(), 1u);
        EXPECT_EQ(p.Shown()[0].text, c.message);
        EXPECT_EQ(p.Shown()[0].caption, "提示");
        EXPECT_EQ(bill.Count(), 1);
    }
}

TEST_F(SheetTest, PreviewCaptions) {
    EXPECT_EQ(PreviewCaption(0), "A");
    EXPECT_EQ(PreviewCaption(25), "Z");
    EXPECT_EQ(PreviewCaption(26), "A1");
    EXPECT_EQ(PreviewCaption(33), "A8");
    EXPECT_EQ(PreviewCaption(34), "");
    EXPECT_EQ(PreviewColumnOf("A8"), 33);
    EXPECT_EQ(PreviewColumnOf("AA"), -1);
}

TEST_F(SheetTest, ExportWritesVisibleColumnsAtTheirPositions) {
    std::vector<TGridColumn> cols(4);
    const char* captions[] = {"项目编码", "项目名称", "隐藏", "数量"};
    for (int i = 0; i < 4; ++i)
        cols[static_cast<std::size_t>(i)].caption = QString::fromUtf8(captions[i]);
    cols[2].visible = false;
    TGridModel grid(QStringLiteral("DataViewJZGC"), cols);
    grid.AppendRow();
    grid.SetCell(0, 0, QStringLiteral("500101001001"));
    grid.SetCell(0, 1, QStringLiteral("土方开挖"));
    grid.SetCell(0, 2, QStringLiteral("不导出"));
    grid.SetCell(0, 3, 12.5);

    const fs::path chosen = dir / "bill.xls";
    TScriptedPrompt p;
    ASSERT_TRUE(ExportGridToFile(grid, chosen, p));
    EXPECT_FALSE(fs::exists(chosen));
    const TSheetData s = Read(dir / "bill.xlsx");
    EXPECT_EQ(s.Cell(0, 0), "项目编码");
    EXPECT_EQ(s.Cell(0, 2), "");
    EXPECT_EQ(s.Cell(0, 3), "数量");
    EXPECT_EQ(s.Cell(1, 0), "500101001001");
    EXPECT_EQ(s.Cell(1, 1), "土方开挖");
    EXPECT_EQ(s.Cell(1, 2), "");
    EXPECT_EQ(s.Cell(1, 3), "12.5");
    ASSERT_EQ(p.Shown().size(), 2u);
    EXPECT_EQ(p.Shown()[0].text, "数据将保存为Excel 2007及以上版本的格式：bill.xlsx");
    EXPECT_EQ(p.Shown()[1].text, "数据导出成功！");
    EXPECT_EQ(p.Shown()[1].caption, "Excel导出");

    // Over an existing file: Cancel keeps it, OK replaces it.
    grid.SetCell(0, 1, QStringLiteral("石方开挖"));
    TScriptedPrompt cancel({TPromptButton::Cancel});
    EXPECT_FALSE(ExportGridToFile(grid, dir / "bill.xlsx", cancel));
    EXPECT_EQ(cancel.Shown().back().text, "文件已存在，是否要履盖?");
    EXPECT_EQ(Read(dir / "bill.xlsx").Cell(1, 1), "土方开挖");
    TScriptedPrompt ok({TPromptButton::Ok});
    EXPECT_TRUE(ExportGridToFile(grid, dir / "bill.xlsx", ok));
    EXPECT_EQ(Read(dir / "bill.xlsx").Cell(1, 1), "石方开挖");
}

} // namespace
