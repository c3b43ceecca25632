// Spreadsheet files chosen by the user for the bill import: bytes opened as
// a workbook (.xlsx through the program's own reader over the archive
// module, .xls through libfreexl) and every sheet read.
//
// Properties: a sheet's cells lie within its stated rows and columns, and a
// cell outside them reads empty.
// Refusal: ESheetError.

#include "fuzz_util.h"
#include "editing/u_SheetFile.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kv;
    const std::filesystem::path file = fuzz::Scratch("sheet") / "input.xlsx";
    fuzz::WriteBytes(file, data, size);
    std::unique_ptr<TSheetBook> book;
    try {
        book = TSheetBook::Open(file);
    } catch (const ESheetError&) {
        return 0;
    }
    const int sheets = static_cast<int>(book->SheetNames().size());
    for (int i = 0; i < sheets && i < 8; ++i) {
        TSheetData sheet;
        try {
            sheet = book->ReadSheet(i);
        } catch (const ESheetError&) {
            continue;
        }
        if (static_cast<int>(sheet.cells.size()) > sheet.rows)
            fuzz::Broken("a sheet holds more rows than it states");
        for (const auto& row : sheet.cells)
            if (static_cast<int>(row.size()) > sheet.columns)
                fuzz::Broken("a row holds more cells than the sheet has columns");
        if (!sheet.Cell(sheet.rows, 0).empty() || !sheet.Cell(0, sheet.columns).empty() ||
            !sheet.Cell(-1, 0).empty())
            fuzz::Broken("a cell outside the sheet is not empty");
    }
    return 0;
}
