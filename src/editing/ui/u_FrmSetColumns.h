#pragma once
// 列设置 (网格列设置): one grid's columns in GridColumns.ini: order, caption,
// visibility and read-only state per side, type, width, alignment and the
// field each column shows.

#include "editing/u_SetTreeListColumns.h"

#include <QDialog>
#include <filesystem>
#include <memory>

class QSpinBox;
class QStandardItemModel;
class QTableView;

namespace kv {

class IUserPrompt;
class TGridModel;

class TfrmSetColumns : public QDialog {
    Q_OBJECT
public:
    // The window over the settings read for a grid; `fields` are the
    // choices of 对应字段 (the grid's field list).
    TfrmSetColumns(TColumnSettings settings, const std::vector<std::string>& fields,
                   std::filesystem::path gridColumnsFile, QWidget* parent = nullptr);

    // The window for a grid (`view`, when given, supplies the current widths
    // and row height); null, with the reason in `error`, when the grid's
    // settings cannot be shown.
    static std::unique_ptr<TfrmSetColumns> Create(const TGridModel& grid, const QTableView* view,
                                                  const std::filesystem::path& gridColumnsFile,
                                                  std::string& error, QWidget* parent = nullptr);
    // Shows it for a grid; true when 确定 wrote the file. A refusal is told
    // through `prompt`.
    static bool Open(const TGridModel& grid, const QTableView* view,
                     const std::filesystem::path& gridColumnsFile, IUserPrompt& prompt,
                     QWidget* parent);

    QStandardItemModel* Model() const { return model_; }
    QTableView* Table() const { return table_; }
    // 向上 (-1) and 向下 (+1): moves the focused row, which stays focused.
    void MoveFocusedRow(int delta);
    // The rows and the three spin edits as they stand.
    TColumnSettings Settings() const;
    // 确定: writes the grid's section, keeping the file's other keys; false,
    // after a warning, when the file cannot be written.
    bool Confirm();

private:
    std::filesystem::path file_;
    std::string grid_;
    QStandardItemModel* model_;
    QTableView* table_;
    QSpinBox* defaultRows_;
    QSpinBox* detailDefaultRows_;
    QSpinBox* rowHeight_;
};

} // namespace kv
