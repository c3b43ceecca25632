#pragma once
// Pieces the enterprise windows share.

#include "shell/ui/u_ProjectDialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kv {

// The "温馨提示：" panel above a list.
inline QWidget* ServiceHintPanel(const QString& text) {
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("pnlHint"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setStyleSheet(QStringLiteral("#pnlHint { background: #FFFBE6; }"));
    auto* l = new QVBoxLayout(panel);
    l->setContentsMargins(8, 6, 8, 6);
    auto* title = new QLabel(QStringLiteral("温馨提示："));
    title->setStyleSheet(QStringLiteral("font-weight: bold; color: #C05000;"));
    l->addWidget(title);
    auto* body = new QLabel(text);
    body->setWordWrap(true);
    l->addWidget(body);
    return panel;
}

// 确定 (btnOk) calls the window's confirm; 取消 (btnCancel) rejects it.
template <class Window>
QDialogButtonBox* ServiceButtons(Window* window, void (Window::*confirm)()) {
    auto* buttons = new QDialogButtonBox;
    auto* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOk"));
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("btnCancel"));
    QObject::connect(ok, &QPushButton::clicked, window, confirm);
    QObject::connect(buttons, &QDialogButtonBox::rejected, window, &QDialog::reject);
    return buttons;
}

inline QTableWidget* ServiceList(const QStringList& captions) {
    auto* list = new QTableWidget(0, static_cast<int>(captions.size()));
    list->setObjectName(QStringLiteral("lstItems"));
    list->setHorizontalHeaderLabels(captions);
    list->verticalHeader()->hide();
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->horizontalHeader()->setHighlightSections(false);
    return list;
}

inline QTableWidgetItem* ServiceCheckItem() {
    auto* item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    return item;
}

inline QTableWidgetItem* ServiceTextItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// The progress window while a list loads: a window of its own, since the
// list's window is disabled during the call, centred over that window.
inline void ShowListProgress(TProcessBar& bar, QWidget* over, const QString& caption) {
    bar.setWindowTitle(caption);
    bar.Start(100, caption);
    bar.SetComplete(50);
    bar.adjustSize();
    if (over && over->isVisible())
        bar.move(over->frameGeometry().center() - bar.rect().center());
}

} // namespace kv
