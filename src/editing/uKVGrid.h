#pragma once
// The grid: the working copy of one table as rows of cells, with columns
// that carry their component name, caption, type tag, visibility,
// read-only state, alignment and width. A Qt table model, so any item view
// shows it; no widget per row, so 100 000 rows stay quick.

#include <QAbstractTableModel>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

// How a column's cells read as numbers: not at all (text, check boxes),
// as any decimal number, or as a whole number.
enum class TNumberKind { None, Real, Integer };

struct TGridColumn {
    QString name;          // component name (the key prefix in GridColumns.ini)
    QString designCaption; // caption given by the grid's design ("UID", "FlagLock", field names)
    QString caption;
    int typeTag = 0;       // 0 text, 1 integer, 2 floating point, 3 auto-increment
    bool visible = true;
    bool readOnly = false;
    bool checkBox = false;
    TNumberKind number = TNumberKind::None; // set by the view that binds the column
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    int width = 0;
};

// Something a row carries along (the bill views keep the row's norms here).
class TRowRecord {
public:
    virtual ~TRowRecord() = default;
};

class TGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TGridModel(QString name, std::vector<TGridColumn> columns, QObject* parent = nullptr);

    const QString& Name() const { return name_; }
    int RowCount() const { return static_cast<int>(rows_.size()); }
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    TGridColumn& Column(int i) { return columns_.at(static_cast<std::size_t>(i)); }
    const TGridColumn& Column(int i) const { return columns_.at(static_cast<std::size_t>(i)); }
    // Moves a column with its cells; afterwards its display and value position is `to`.
    void MoveColumn(int from, int to);

    QVariant Cell(int row, int column) const;
    // Sets a cell; `notify` sends the data-changed notification.
    void SetCell(int row, int column, const QVariant& value, bool notify = true);

    int AppendRow();
    int InsertRow(int before);
    void RemoveRow(int row);
    void Clear();
    TRowRecord* Record(int row) const;
    void SetRecord(int row, std::unique_ptr<TRowRecord> record);

    // The focused row (also the selected one: one row at a time); -1 for none.
    int FocusedRow() const { return focused_; }
    void SetFocusedRow(int row);

    // Bulk changes: views are told once at the end.
    void BeginUpdate();
    void EndUpdate();

    // Which cells may be edited (the editing rule of the project window).
    std::function<bool(int row, int column)> EditRule;
    bool ReadOnly = false; // the whole grid
    int LockColumn = -1;   // remembered by the view that binds the grid

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool CanEdit(int row, int column) const;

    // How a numeric cell is shown and edited: the stored value in full, in
    // fixed notation (empty for an empty cell).
    static QString NumberCellText(const QVariant& cell);
    // Reads typed text into a numeric column's cell: empty text is an empty
    // cell (the column's blank), text that is no number of the column's kind
    // is refused (nullopt).
    static std::optional<QVariant> ParseNumberCell(const QString& text, TNumberKind kind);

signals:
    // A cell was edited, or rows were added or removed.
    void GridDataChanged();
    void FocusedRowChanged(int row);

private:
    struct TRow {
        std::vector<QVariant> cells;
        std::unique_ptr<TRowRecord> record;
    };
    QString name_;
    std::vector<TGridColumn> columns_;
    std::vector<TRow> rows_;
    int focused_ = -1;
    int updating_ = 0;
};

} // namespace kv
