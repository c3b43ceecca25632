// The project window's side of 插页设置 and 列设置: applying what the
// settings windows wrote.

#include "editing/ui/uKVGridView.h"
#include "editing/ui/u_FrmSetColumns.h"
#include "editing/ui/ut_Child.h"

#include <QTreeWidget>

namespace kv {
namespace {
// The navigation nodes' roles, as ut_Child.cpp sets them.
constexpr int kKindRole = Qt::UserRole + 1;
constexpr int kIndexRole = Qt::UserRole + 2;
} // namespace

QTabWidget* TfrmChild::PageControl() const {
    return pages_;
}

void TfrmChild::ReapplyPageSettings() {
    // The tree is rebuilt and its node focused again, which reloads the
    // grids: what they hold is saved first.
    SaveGrids(false);
    QString caption, kind;
    int index = -1;
    if (const QTreeWidgetItem* node = tree_->currentItem()) {
        caption = node->text(0);
        kind = node->data(0, kKindRole).toString();
        index = node->data(0, kIndexRole).toInt();
    }
    config_ = TIniFile::Load(ws_->Paths().program / "Config.ini");
    ApplyLayout();
    BuildTree();
    // The same node again; a page node that is gone falls back to its
    // sub-project, anything else to 基本信息.
    QTreeWidgetItem* same = nullptr;
    QTreeWidgetItem* sub = nullptr;
    QTreeWidgetItem* basic = nullptr;
    for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
        QTreeWidgetItem* n = *it;
        const QString k = n->data(0, kKindRole).toString();
        const int i = n->data(0, kIndexRole).toInt();
        if (!same && k == kind && i == index && n->text(0) == caption)
            same = n;
        if (!sub && k == QStringLiteral("SPRJ") && i == index)
            sub = n;
        if (!basic && n->text(0) == QStringLiteral("基本信息") && !n->parent())
            basic = n;
    }
    QTreeWidgetItem* target = same ? same : (kind == QStringLiteral("PAGE") && sub) ? sub : basic;
    if (target)
        tree_->setCurrentItem(target);
}

bool TfrmChild::EditFocusedGridColumns() {
    TGridView* view = lastGrid_;
    if (!view || !view->Grid()) {
        prompt_.Info("请先点击要设置列的表格，再选择列设置。", "提示");
        return false;
    }
    const std::filesystem::path file = ws_->Paths().program / "GridColumns.ini";
    if (!TfrmSetColumns::Open(*view->Grid(), view, file, prompt_, this))
        return false;
    ReapplyGridColumns(view->Grid()->Name());
    return true;
}

void TfrmChild::ReapplyGridColumns(const QString& name) {
    TGridModel* grid = Grid(name);
    if (!grid)
        return;
    // A column may now show another field: the grids go into the tables
    // under the old binding and come back under the new one.
    SaveGrids(false);
    gridColumns_ = TIniFile::Load(ws_->Paths().program / "GridColumns.ini");
    // Only this grid's section changed; the layout applies it with the
    // views of every sub-project (the other grids read back as they are).
    ApplyLayout();
    if (TGridView* view = GridView(name))
        view->ApplyColumns();
    LoadGrids();
}

} // namespace kv
