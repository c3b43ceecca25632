#include "editing/ui/uKVGridView.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPalette>

namespace kv {

TGridView::TGridView(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(true);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(232, 255, 255));
    setPalette(p);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setDefaultSectionSize(22);
    setWordWrap(false);
}

void TGridView::SetGrid(TGridModel* grid) {
    grid_ = grid;
    setModel(grid);
    ApplyColumns();
    connect(grid, &QAbstractItemModel::modelReset, this, &TGridView::ApplyColumns);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { grid_->SetFocusedRow(current.isValid() ? current.row() : -1); });
    connect(grid, &TGridModel::FocusedRowChanged, this, [this](int row) {
        if (row >= 0 && currentIndex().row() != row) {
            selectRow(row);
            scrollTo(grid_->index(row, 0));
        }
    });
}

void TGridView::ApplyColumns() {
    if (!grid_)
        return;
    for (int c = 0; c < grid_->ColumnCount(); ++c) {
        const TGridColumn& col = grid_->Column(c);
        setColumnHidden(c, !col.visible);
        if (col.width > 0)
            setColumnWidth(c, col.width);
    }
}

} // namespace kv
