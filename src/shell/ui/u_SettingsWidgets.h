#pragma once
// Pieces the settings windows share: a header with bands over groups of
// columns, check cells drawn and toggled in the middle of their cell, and
// the saving of their file.

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <filesystem>
#include <functional>
#include <vector>

class QDialog;
class QDialogButtonBox;
class QStandardItem;

namespace kv {

class TIniFile;

// A check cell of a settings grid: ticked or not, its text not editable.
QStandardItem* CheckCell(bool on);

// 确定 (btnOK) and 取消 (btnCancel) of a settings window: 确定 closes it
// accepted only when `confirm` succeeds, 取消 closes it rejected.
QDialogButtonBox* SettingsButtons(QDialog* window, const std::function<bool()>& confirm);

// 确定 of a settings window: reads `file` as it is now (a file that exists
// and cannot be read stops here, so that no key the window does not show is
// lost), lets `write` put the window's keys in, and saves it atomically. On
// failure a warning "<what>未能保存：<reason>" over `parent`, and false.
bool SaveSettingsFile(QWidget* parent, const std::filesystem::path& file, const QString& what,
                      const std::function<void(TIniFile&)>& write);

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
