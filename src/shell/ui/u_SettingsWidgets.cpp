#include "shell/ui/u_SettingsWidgets.h"

#include "core/u_IniFile.h"
#include "shell/u_SetMenu.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStandardItem>

namespace kv {

QStandardItem* CheckCell(bool on) {
    auto* item = new QStandardItem;
    item->setEditable(false);
    item->setCheckable(true);
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    return item;
}

QDialogButtonBox* SettingsButtons(QDialog* window, const std::function<bool()>& confirm) {
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("btnOK"));
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("btnCancel"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, window, [window, confirm] {
        if (confirm())
            window->accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, window, &QDialog::reject);
    return buttons;
}

bool SaveSettingsFile(QWidget* parent, const std::filesystem::path& file, const QString& what,
                      const std::function<void(TIniFile&)>& write) {
    try {
        TIniFile ini = LoadIniForUpdate(file);
        write(ini);
        ini.Save(file);
    } catch (const std::exception& e) {
        QMessageBox::warning(
            parent, QStringLiteral("警告"),
            QStringLiteral("%1未能保存：%2").arg(what, QString::fromStdString(e.what())));
        return false;
    }
    return true;
}

TBandedHeader::TBandedHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setDefaultAlignment(Qt::AlignCenter);
    setSectionsClickable(false);
    setHighlightSections(false);
    // A band spans several sections: redraw all of it when one moves.
    connect(this, &QHeaderView::sectionResized, this, [this] { viewport()->update(); });
}

void TBandedHeader::SetBands(std::vector<TBand> bands) {
    bands_ = std::move(bands);
    updateGeometries();
    viewport()->update();
}

const TBandedHeader::TBand* TBandedHeader::BandOf(int logicalIndex) const {
    for (const auto& b : bands_)
        if (logicalIndex >= b.first && logicalIndex < b.first + b.count)
            return &b;
    return nullptr;
}

QSize TBandedHeader::sizeHint() const {
    QSize s = QHeaderView::sizeHint();
    if (!bands_.empty())
        s.setHeight(2 * fontMetrics().height() + 14);
    return s;
}

void TBandedHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    const TBand* band = BandOf(logicalIndex);
    auto draw = [&](const QRect& cell, const QRect& clip, const QString& text) {
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = cell;
        opt.section = logicalIndex;
        opt.text = text;
        opt.textAlignment = Qt::AlignCenter;
        opt.position = QStyleOptionHeader::Middle;
        painter->save();
        painter->setClipRect(clip);
        style()->drawControl(QStyle::CE_Header, &opt, painter, this);
        painter->restore();
    };
    const QString own =
        model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString()
                : QString();
    if (!band) {
        draw(rect, rect, own);
        return;
    }
    const int half = rect.height() / 2;
    // The band cell runs over all its sections; each section paints its part.
    const int left = sectionViewportPosition(band->first);
    const int last = band->first + band->count - 1;
    const int right = sectionViewportPosition(last) + sectionSize(last);
    const QRect bandRect(left, rect.top(), right - left, half);
    draw(bandRect, QRect(rect.left(), rect.top(), rect.width(), half), band->caption);
    const QRect lower(rect.left(), rect.top() + half, rect.width(), rect.height() - half);
    draw(lower, lower, own);
}

void TCheckCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    if (!(index.flags() & Qt::ItemIsUserCheckable)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QWidget* w = option.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    // Background and selection without the item's own check box.
    cell.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    cell.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, w);
    QStyleOptionButton box;
    const QRect ind = style->subElementRect(QStyle::SE_CheckBoxIndicator, &box, w);
    box.rect = QRect(option.rect.center().x() - ind.width() / 2,
                     option.rect.center().y() - ind.height() / 2, ind.width(), ind.height());
    const auto state = static_cast<Qt::CheckState>(index.data(Qt::CheckStateRole).toInt());
    box.state = QStyle::State_Enabled | (state == Qt::Checked     ? QStyle::State_On
                                         : state == Qt::Unchecked ? QStyle::State_Off
                                                                  : QStyle::State_NoChange);
    if (!(index.flags() & Qt::ItemIsEnabled))
        box.state &= ~QStyle::State_Enabled;
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, w);
}

bool TCheckCellDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
    const Qt::ItemFlags flags = index.flags();
    if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    bool toggle = false;
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        toggle = me->button() == Qt::LeftButton && option.rect.contains(me->position().toPoint());
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        return true; // a double click is two toggles, not an edit
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        toggle = key == Qt::Key_Space || key == Qt::Key_Select;
    }
    if (!toggle)
        return false;
    const auto state = static_cast<Qt::CheckState>(index.data(Qt::CheckStateRole).toInt());
    return model->setData(index, state == Qt::Checked ? Qt::Unchecked : Qt::Checked,
                          Qt::CheckStateRole);
}

} // namespace kv
