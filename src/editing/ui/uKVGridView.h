#pragma once
// A table view over a grid model: shows the columns the settings make
// visible, with their widths, one selected row at a time, row numbers and
// alternating row colours, and keeps the grid's focused row in step.

#include "editing/uKVGrid.h"

#include <QTableView>

namespace kv {

class TGridView : public QTableView {
    Q_OBJECT
public:
    explicit TGridView(QWidget* parent = nullptr);
    void SetGrid(TGridModel* grid);
    TGridModel* Grid() const { return grid_; }
    // Re-reads visibility and widths from the grid's columns.
    void ApplyColumns();

private:
    TGridModel* grid_ = nullptr;
};

} // namespace kv
