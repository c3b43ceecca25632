#pragma once
// The look of the navigation trees (project window, evaluation window):
// nodes 26 pixels high; the focused node bold, 13 points and blue; top-level
// nodes bold; the others 11 points.

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QStyledItemDelegate>

namespace kv {

class TNodeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), 26};
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const bool focused = option->state & QStyle::State_Selected;
        QFont f = option->font;
        f.setPointSize(focused ? 13 : 11);
        f.setBold(focused || !index.parent().isValid());
        option->font = f;
        const QColor colour = focused ? QColor(Qt::blue) : QColor(Qt::black);
        option->palette.setColor(QPalette::Text, colour);
        option->palette.setColor(QPalette::HighlightedText, colour);
        option->palette.setColor(QPalette::Highlight, QColor(220, 232, 252));
    }
};

} // namespace kv
