#pragma once
// The spreadsheet dialog of the bill pages (导入Excel): a file, its sheets,
// a preview of the chosen sheet, the mapping of seven bill fields onto
// preview columns, and the import into the page's bill. The export of a
// page's grid runs without showing it.

#include "editing/u_ImportData.h"

#include <QDialog>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTableWidget;

namespace kv {

class TDataControl;
class TFBFXDataList;
class TGridModel;
class TKVDataBase;
class TSheetPreviewModel;

class TImportData : public QDialog {
    Q_OBJECT
public:
    // `view`: the page's bill view, reloaded after the import into `bill`.
    TImportData(TDataControl* view, TFBFXDataList* bill, bool tenderSide, IUserPrompt& prompt,
                QWidget* parent = nullptr);
    ~TImportData() override;

    // 打开: asks for the file (through ChooseFile) and loads it.
    void OpenFile();
    // Loads a file's sheet names and its first sheet; false when it cannot
    // be read (said why).
    bool LoadFile(const std::filesystem::path& file);
    // Shows another sheet of the loaded file.
    void ChooseSheet(int index);
    // Maps a field (0..6, in the mapping's order) onto a preview column (from 0).
    void MapColumn(int field, int column);
    // 确定: true when the import ran (the dialog then closes).
    bool RunImport();
    // What the import would get from the controls.
    TSheetImportSettings Settings() const;
    const TSheetData& Sheet() const { return sheet_; }

    // The open dialog of 打开 (tests give the file); nothing when cancelled.
    std::function<std::optional<std::filesystem::path>()> ChooseFile;

    QLineEdit* edtPath = nullptr;
    QPushButton* btnOpen = nullptr;
    QComboBox* cbbsheet = nullptr;
    QLineEdit* edtStart = nullptr;
    QLineEdit* edtEnd = nullptr;
    QTableWidget* CxColumn = nullptr;
    QTableView* CxSheet = nullptr;
    QLabel* lblWide = nullptr;
    QCheckBox* chkfb = nullptr;
    QCheckBox* chkqd = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void ShowSheet(TSheetData sheet);
    void OnPreviewClicked(int column);

    TDataControl* view_;
    TFBFXDataList* bill_;
    bool tenderSide_;
    IUserPrompt& prompt_;
    std::filesystem::path file_;
    TSheetData sheet_;
    TSheetPreviewModel* preview_ = nullptr;
    bool filling_ = false;
};

// 导入EXCEL: the dialog over the bill of `kind` (0 建筑, 1 机电, 2 金属结构,
// 3 措施) in `db`, shown modally; the view is reloaded after an import.
void ImportSpreadsheet(TDataControl& view, TKVDataBase& db, int kind, bool tenderSide,
                       IUserPrompt& prompt, QWidget* parent = nullptr);

// 导出EXCEL: asks for the file ("保存Excel") and writes the grid into it.
bool ExportSpreadsheet(const TGridModel& grid, IUserPrompt& prompt, QWidget* parent = nullptr);

} // namespace kv
