#include "editing/ui/uKVGridView.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QPalette>

namespace kv {

void TNumberDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    auto* grid = qobject_cast<TGridModel*>(model);
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!grid || !line || grid->Column(index.column()).number == TNumberKind::None) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    if (grid->setData(index, line->text(), Qt::EditRole) || !grid->CanEdit(index.row(), index.column()))
        return;
    const QString message =
        grid->Column(index.column()).number == TNumberKind::Integer
            ? QStringLiteral("“%1”不是整数，%2保留原值。").arg(line->text(), grid->Column(index.column()).caption)
            : QStringLiteral("“%1”不是数字，%2保留原值。").arg(line->text(), grid->Column(index.column()).caption);
    if (Refused) {
        Refused(message);
        return;
    }
    // After the editor has closed: a box that takes the focus from an open
    // editor would commit it a second time.
    QPointer<QWidget> window = editor->window();
    QTimer::singleShot(0, window, [window, message] {
        if (window)
            QMessageBox::warning(window, QStringLiteral("警告"), message);
    });
}

TGridView::TGridView(QWidget* parent) : QTableView(parent), numbers_(new TNumberDelegate(this)) {
    setItemDelegate(numbers_);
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
