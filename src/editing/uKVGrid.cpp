#include "editing/uKVGrid.h"

#include "core/u_PublicFun.h"

#include <cmath>
#include <limits>

namespace kv {

TGridModel::TGridModel(QString name, std::vector<TGridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), name_(std::move(name)), columns_(std::move(columns)) {}

void TGridModel::MoveColumn(int from, int to) {
    if (from == to || from < 0 || to < 0 || from >= ColumnCount() || to >= ColumnCount())
        return;
    auto move = [&](auto& v) {
        auto item = std::move(v[static_cast<std::size_t>(from)]);
        v.erase(v.begin() + from);
        v.insert(v.begin() + to, std::move(item));
    };
    if (!updating_)
        beginResetModel();
    move(columns_);
    for (auto& r : rows_)
        move(r.cells);
    if (!updating_)
        endResetModel();
}

QVariant TGridModel::Cell(int row, int column) const {
    if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount())
        return {};
    return rows_[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)];
}

void TGridModel::SetCell(int row, int column, const QVariant& value, bool notify) {
    if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount())
        return;
    rows_[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)] = value;
    if (updating_)
        return;
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i);
    if (notify)
        emit GridDataChanged();
}

int TGridModel::AppendRow() {
    return InsertRow(RowCount());
}

int TGridModel::InsertRow(int before) {
    before = std::clamp(before, 0, RowCount());
    if (!updating_)
        beginInsertRows({}, before, before);
    TRow row;
    row.cells.resize(columns_.size());
    rows_.insert(rows_.begin() + before, std::move(row));
    if (focused_ >= before)
        ++focused_;
    if (!updating_) {
        endInsertRows();
        emit GridDataChanged();
    }
    return before;
}

void TGridModel::RemoveRow(int row) {
    if (row < 0 || row >= RowCount())
        return;
    if (!updating_)
        beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    if (!updating_)
        endRemoveRows();
    if (row < focused_)
        --focused_; // the same row stays focused
    else if (focused_ >= RowCount())
        SetFocusedRow(RowCount() - 1);
    else if (focused_ == row)
        emit FocusedRowChanged(focused_);
    if (!updating_)
        emit GridDataChanged();
}

void TGridModel::Clear() {
    if (!updating_)
        beginResetModel();
    rows_.clear();
    if (!updating_)
        endResetModel();
    focused_ = -1;
}

TRowRecord* TGridModel::Record(int row) const {
    if (row < 0 || row >= RowCount())
        return nullptr;
    return rows_[static_cast<std::size_t>(row)].record.get();
}

void TGridModel::SetRecord(int row, std::unique_ptr<TRowRecord> record) {
    if (row >= 0 && row < RowCount())
        rows_[static_cast<std::size_t>(row)].record = std::move(record);
}

void TGridModel::SetFocusedRow(int row) {
    if (row < -1 || row >= RowCount())
        row = -1;
    if (row == focused_)
        return;
    focused_ = row;
    emit FocusedRowChanged(row);
}

void TGridModel::BeginUpdate() {
    if (updating_++ == 0)
        beginResetModel();
}

void TGridModel::EndUpdate() {
    if (updating_ > 0 && --updating_ == 0) {
        endResetModel();
        if (focused_ >= RowCount())
            focused_ = RowCount() - 1;
    }
}

int TGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : RowCount();
}

int TGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount();
}

QVariant TGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const TGridColumn& col = Column(index.column());
    const QVariant v = Cell(index.row(), index.column());
    if (col.checkBox) {
        if (role == Qt::CheckStateRole)
            return v.toBool() ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Numbers go out as text of our own: the default shows six digits
        // and edits with two decimals, which would round what is stored.
        if (col.number != TNumberKind::None && v.isValid() && v.typeId() != QMetaType::QString)
            return NumberCellText(v);
        return v;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(col.alignment);
    default:
        return {};
    }
}

bool TGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || !CanEdit(index.row(), index.column()))
        return false;
    if (role == Qt::CheckStateRole && Column(index.column()).checkBox)
        SetCell(index.row(), index.column(), value.toInt() == Qt::Checked);
    else if (role == Qt::EditRole) {
        QVariant cell = value;
        if (const TNumberKind kind = Column(index.column()).number; kind != TNumberKind::None) {
            const auto parsed = ParseNumberCell(value.toString(), kind);
            if (!parsed)
                return false;
            cell = *parsed;
        }
        // Leaving an editor untouched is no edit: the stored value stays as it was.
        const QVariant old = Cell(index.row(), index.column());
        if (cell == old && cell.typeId() == old.typeId())
            return true;
        SetCell(index.row(), index.column(), cell);
    } else
        return false;
    return true;
}

bool TGridModel::CanEdit(int row, int column) const {
    if (ReadOnly || row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount() || Column(column).readOnly)
        return false;
    return !EditRule || EditRule(row, column);
}

Qt::ItemFlags TGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (CanEdit(index.row(), index.column()))
        f |= Column(index.column()).checkBox ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return f;
}

QString TGridModel::NumberCellText(const QVariant& cell) {
    if (!cell.isValid() || cell.isNull())
        return {};
    if (cell.typeId() == QMetaType::Int || cell.typeId() == QMetaType::LongLong)
        return QString::number(cell.toLongLong());
    bool ok = false;
    const double d = cell.toDouble(&ok);
    return ok ? QString::fromStdString(FixedNumberText(d)) : cell.toString();
}

std::optional<QVariant> TGridModel::ParseNumberCell(const QString& text, TNumberKind kind) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QVariant();
    double d = 0;
    if (!ParseDouble(t.toStdString(), d) || !std::isfinite(d))
        return std::nullopt;
    if (kind == TNumberKind::Integer) {
        if (d != std::trunc(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
            return std::nullopt;
        return QVariant(static_cast<int>(d));
    }
    return QVariant(d);
}

QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1; // row numbers
    return section >= 0 && section < ColumnCount() ? Column(section).caption : QVariant();
}

} // namespace kv
