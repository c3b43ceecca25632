// The project window's navigation tree: its nodes, the change of node that
// switches sub-project and page, and its node menu.

#include "editing/ui/ut_ChildParts.h"

#include <QAction>
#include <QMenu>
#include <QTabWidget>
#include <QTreeWidget>

namespace kv {
using namespace childparts;

void TfrmChild::BuildTree() {
    switching_ = true;
    tree_->clear();
    auto add = [](QTreeWidgetItem* parent, QTreeWidget* tree, const QString& caption, const char* kind, int index) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, caption);
        item->setData(0, kKindRole, QString::fromUtf8(kind));
        item->setData(0, kIndexRole, index);
        return item;
    };
    for (int i = 0; i < pages_->count(); ++i) {
        const QString n = pages_->widget(i)->objectName();
        if ((n == QStringLiteral("CxTSzbsm") || n == QStringLiteral("CxTStbsm")) && pages_->isTabVisible(i))
            add(nullptr, tree_, pages_->tabText(i), "ROOT", -1);
    }
    add(nullptr, tree_, QStringLiteral("基本信息"), "ROOT", -1);
    QTreeWidgetItem* project = add(nullptr, tree_, Q(ws_->Attributes().projectName), "PROJECT", -1);
    for (std::size_t s = 0; s < ws_->SubProjects().size(); ++s) {
        QTreeWidgetItem* sub = add(project, tree_, Q(ws_->SubProjects()[s]->Name), "SPRJ", static_cast<int>(s));
        for (int i = 0; i < pages_->count(); ++i) {
            const QString n = pages_->widget(i)->objectName();
            if (!pages_->isTabVisible(i) || n == QStringLiteral("CxTSjbxx") || n == QStringLiteral("CxTSqtzyxm") ||
                n == QStringLiteral("CxTSzbsm") || n == QStringLiteral("CxTStbsm"))
                continue;
            add(sub, tree_, pages_->tabText(i), "PAGE", static_cast<int>(s));
        }
    }
    if (!tenderSide_)
        add(nullptr, tree_, QStringLiteral("其他专业项目"), "QTZYXM", -1);
    project->setExpanded(true);
    for (int i = 0; i < project->childCount(); ++i)
        project->child(i)->setExpanded(true);
    switching_ = false;
    disconnect(tree_, &QTreeWidget::currentItemChanged, this, nullptr);
    connect(tree_, &QTreeWidget::currentItemChanged, this, &TfrmChild::OnNodeChanged);
}

void TfrmChild::OnNodeChanged(QTreeWidgetItem* now, QTreeWidgetItem* before) {
    if (switching_ || !now)
        return;
    auto kindOf = [](QTreeWidgetItem* item) { return item ? item->data(0, kKindRole).toString() : QString(); };
    const QString newKind = kindOf(now);
    // The grids always hold the current sub-project (whatever node shows
    // them), so they are saved on every change of node.
    if (before)
        SaveGrids(false);
    if (newKind == QStringLiteral("SPRJ") || newKind == QStringLiteral("PAGE")) {
        MakeCurrent(now->data(0, kIndexRole).toInt());
        LoadGrids();
    }
    for (int i = 0; i < pages_->count(); ++i)
        if (pages_->tabText(i) == now->text(0))
            pages_->setCurrentIndex(i);
    lastGrid_ = nullptr;
    emit NodeKindChanged(newKind == QStringLiteral("QTZYXM") ? 1 : newKind == QStringLiteral("SPRJ") ? 2 : 0);
}

void TfrmChild::SelectSubProject(int index) {
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree_->topLevelItem(i);
        if (top->data(0, kKindRole) == QStringLiteral("PROJECT") && index >= 0 && index < top->childCount())
            tree_->setCurrentItem(top->child(index));
    }
}

void TfrmChild::BuildNodeMenu() {
    nodeMenu_ = new QMenu(this);
    const auto add = [this](const char* name, const char* caption, std::function<void()> f) {
        QAction* a = nodeMenu_->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromUtf8(name));
        connect(a, &QAction::triggered, this, std::move(f));
    };
    // The entries act on the focused node, which a right click has made
    // the node under the pointer.
    add("miNewSPrj", "新建单项工程", [this] { NewSubProject(); });
    add("miDeleteSPrj", "删除单项工程", [this] { DeleteSubProject(FocusedSubProjectNode()); });
    add("miRenameSPrj", "重命名", [this] { RenameSubProject(FocusedSubProjectNode()); });
    add("miPrjAttr", "项目属性", [this] { EditProjectAttributes(); });
    nodeMenu_->addSeparator();
    add("miImportSIData", "导入标准接口数据", [this] { ImportStandardData(); });
    add("miExportSIData", "导出标准接口数据", [this] { ExportStandardData(); });
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree_, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PrepareNodeMenu(tree_->itemAt(at));
        nodeMenu_->popup(tree_->viewport()->mapToGlobal(at));
    });
}

void TfrmChild::PrepareNodeMenu(QTreeWidgetItem* node) {
    if (node)
        tree_->setCurrentItem(node);
    QTreeWidgetItem* focused = tree_->currentItem();
    const QString kind = focused ? focused->data(0, kKindRole).toString() : QString();
    const bool onSubProject = kind == QStringLiteral("SPRJ");
    const auto entry = [this](const char* name) { return nodeMenu_->findChild<QAction*>(QString::fromUtf8(name)); };
    // A bidder neither makes, renames nor deletes the tender's sub-projects.
    for (const char* name : {"miNewSPrj", "miDeleteSPrj", "miRenameSPrj", "miPrjAttr"})
        entry(name)->setVisible(tenderSide_);
    entry("miNewSPrj")->setEnabled(kind == QStringLiteral("PROJECT"));
    entry("miDeleteSPrj")->setEnabled(onSubProject);
    entry("miRenameSPrj")->setEnabled(onSubProject);
    entry("miImportSIData")->setEnabled(onSubProject);
    entry("miPrjAttr")->setEnabled(focused && focused == tree_->topLevelItem(0));
}

int TfrmChild::FocusedSubProjectNode() const {
    const QTreeWidgetItem* focused = tree_->currentItem();
    if (!focused || focused->data(0, kKindRole).toString() != QStringLiteral("SPRJ"))
        return -1;
    return focused->data(0, kIndexRole).toInt();
}

} // namespace kv
