#pragma once
// A table view over a grid model: shows the columns the settings make
// visible, with their widths, one selected row at a time, row numbers and
// alternating row colours, and keeps the grid's focused row in step.

#include "editing/uKVGrid.h"

#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>

namespace kv {

// Edits a numeric column as text: the editor opens on the stored value in
// full, an empty cell is the column's blank, and text that is no number is
// refused with a message while the cell keeps its value.
class TNumberDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    // Tells the user about refused text (a warning box unless replaced).
    std::function<void(const QString& message)> Refused;
};

class TGridView : public QTableView {
    Q_OBJECT
public:
    explicit TGridView(QWidget* parent = nullptr);
    void SetGrid(TGridModel* grid);
    TGridModel* Grid() const { return grid_; }
    // Re-reads visibility and widths from the grid's columns.
    void ApplyColumns();

    TNumberDelegate* NumberDelegate() const { return numbers_; }

private:
    TGridModel* grid_ = nullptr;
    TNumberDelegate* numbers_;
};

} // namespace kv
