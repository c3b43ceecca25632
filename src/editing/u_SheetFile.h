#pragma once
// Spreadsheet files without a spreadsheet application: .xlsx is read by our
// own reader (ZIP through the archive module, the sheet XML streamed), .xls
// through libfreexl, and .xlsx is written through libxlsxwriter.
//
// Cells are read as the texts the sheet shows, so that codes stay as typed:
// a number is written out in full without exponent or trailing ".0"
// (500101001001, not 5.00101E+11), with the leading zeros of a "000..."
// number format, and dates stay the numbers they are stored as.

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv {

// A file that cannot be read or written; what() says why, for the user.
class ESheetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One worksheet's cells from A1 to the last cell that holds a value.
struct TSheetData {
    int rows = 0;
    int columns = 0;
    // Row by row; a row holds its cells up to its last value.
    std::vector<std::vector<std::string>> cells;

    // Cell text (row and column from 0); empty outside the cells.
    const std::string& Cell(int row, int column) const;
};

class TSheetBook {
public:
    virtual ~TSheetBook() = default;
    // Opens a .xlsx or .xls file (told apart by its first bytes, not its name).
    static std::unique_ptr<TSheetBook> Open(const std::filesystem::path& file);
    // Worksheet names in workbook order.
    virtual const std::vector<std::string>& SheetNames() const = 0;
    virtual TSheetData ReadSheet(int index) = 0;
};

// A number as the sheet shows it in the General format: at most 15
// significant digits, fixed notation, no trailing zeros.
std::string SheetNumberText(double value);

// Writes one worksheet of a new .xlsx file row by row (rows in increasing
// order). The file is written under a temporary name beside the target and
// renamed over it by Close(); a writer destroyed without Close() leaves the
// target as it was.
class TXlsxWriter {
public:
    explicit TXlsxWriter(const std::filesystem::path& target,
                         const std::string& sheetName = "Sheet1");
    ~TXlsxWriter();
    TXlsxWriter(const TXlsxWriter&) = delete;
    TXlsxWriter& operator=(const TXlsxWriter&) = delete;

    void Text(int row, int column, const std::string& utf8);
    void Number(int row, int column, double value);
    void Boolean(int row, int column, bool value);
    // Finishes the file; throws ESheetError when it could not be written.
    void Close();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace kv
