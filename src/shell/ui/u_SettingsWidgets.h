#pragma once
// Pieces the settings windows share: a header with bands over groups of
// columns, and check cells drawn and toggled in the middle of their cell.

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <vector>

namespace kv {

// A horizontal header of two rows: a band caption over each group of
// columns, the columns' own captions below. Columns outside every band use
// both rows.
class TBandedHeader : public QHeaderView {
    Q_OBJECT
public:
    struct TBand {
        QString caption;
        int first = 0;
        int count = 0;
    };
    explicit TBandedHeader(QWidget* parent = nullptr);
    void SetBands(std::vector<TBand> bands);

protected:
    QSize sizeHint() const override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    const TBand* BandOf(int logicalIndex) const;
    std::vector<TBand> bands_;
};

// Check cells (items with Qt::ItemIsUserCheckable) drawn in the middle of
// the cell; a click anywhere in the cell or the space key toggles them.
class TCheckCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

} // namespace kv
