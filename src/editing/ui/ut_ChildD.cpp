// IChildD: what the main window (checks, evaluation, generation) asks of
// the project window: saving and loading the grids, the notes and the basic
// information, locating a row and marking items.

#include "editing/ui/ut_ChildParts.h"

#include "editing/ui/uKVGridView.h"
#include "editing/ui/u_NotesEditor.h"

#include <QApplication>
#include <QComboBox>
#include <QTabWidget>
#include <QTreeWidget>

namespace kv {
using namespace childparts;

void TfrmChild::SaveGrids(bool withFiles) {
    // A cell still being edited counts: taking the focus away commits it.
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    projectJbxx_->SaveData();
    TSubViews& v = ViewsOf(current_);
    // The basic-information grid goes into the project and the current sub-project.
    for (auto& [name, view] : v.views)
        if (!dynamic_cast<TNormDataControl*>(view.get()))
            view->SaveData();
    qtzyxm_->SaveData();
    ws_->tenderNotes = tenderNotes_->Rtf();
    ws_->bidNotes = bidNotes_->Rtf();
    ws_->rateNature = rateNature_->currentText().toStdString();
    ws_->rateClass = rateClass_->currentText().toStdString();
    ws_->rateArea = rateArea_->currentText().toStdString();
    if (withFiles) {
        // The basic-information grid also goes into the first sub-project.
        ViewsOf(0).views[QStringLiteral("DataViewjbxx")]->SaveData();
        ws_->ProjectData().SaveAll();
        for (auto& s : ws_->SubProjects())
            s->DataBase->SaveAll();
    }
}

void TfrmChild::LoadGrids() {
    projectJbxx_->LoadData();
    for (auto& [name, view] : ViewsOf(current_).views)
        if (!dynamic_cast<TNormDataControl*>(view.get()) && name != QStringLiteral("DataViewjbxx"))
            view->LoadData();
    qtzyxm_->LoadData();
}

std::string TfrmChild::GetBidNotes(bool asText) {
    return asText ? bidNotes_->PlainText().toStdString() : bidNotes_->Rtf();
}

std::string TfrmChild::GetTenderNotes(bool asText) {
    return asText ? tenderNotes_->PlainText().toStdString() : tenderNotes_->Rtf();
}

std::string TfrmChild::GetTaxRegion() {
    return rateArea_->currentText().toStdString();
}

std::string TfrmChild::GetProjectCategory() {
    return rateClass_->currentText().toStdString();
}

std::string TfrmChild::GetProjectNature() {
    return rateNature_->currentText().toStdString();
}

std::string TfrmChild::GetBidderName() {
    if (!tenderSide_)
        return {};
    projectJbxx_->SaveData();
    std::string name;
    const auto& jbxx = ws_->ProjectData().JBXX;
    for (int i = 0; i < jbxx.Count(); ++i)
        if (jbxx.Items(i)->R().Name.Get().find("投标人名称") != std::string::npos)
            name = jbxx.Items(i)->R().Content.Get();
    return name;
}

std::string TfrmChild::GetProjectName() {
    projectJbxx_->SaveData();
    return ws_->GetProjectName();
}

bool TfrmChild::CheckRequiredInfo() {
    projectJbxx_->SaveData();
    return ws_->CheckRequiredInfo(prompt_);
}

int TfrmChild::LocateRow(int subProject, const std::string& tableCode, int row) {
    if (tableCode.empty())
        return 0;
    static const std::map<std::string, std::pair<int, const char*>> pages = {
        {"FLSZ", {0, "DataViewflsz"}},     {"JZBF", {1, "DataViewJZGC"}},    {"JDBF", {1, "DataViewJDGC"}},
        {"JSBF", {1, "DataViewJSGC"}},     {"LSBF", {2, "DataViewCSXM"}},    {"QTXM", {3, "DataViewqtxm"}},
        {"LXGZ", {4, "DataViewlxxm"}},     {"GCHZ", {5, "DataViewgchz"}},    {"ZYCL", {6, "DataViewRcjzycl"}},
        {"RCJHZ", {6, "DataViewRcjhz"}},   {"JGCL", {6, "DataViewRcjjgcl"}}, {"JGJX", {6, "DataViewRcjjgjx"}},
        {"HNTSJPHB", {6, "DataViewRcjphb"}}, {"SGJXTB", {6, "DataViewRcjjxtb"}}, {"JBXX", {-1, "DataViewjbxx"}}};
    const auto it = pages.find(tableCode);
    if (it == pages.end())
        return 0;
    if (it->second.first < 0) {
        for (int i = 0; i < tree_->topLevelItemCount(); ++i)
            if (tree_->topLevelItem(i)->text(0) == QStringLiteral("基本信息"))
                tree_->setCurrentItem(tree_->topLevelItem(i));
    } else {
        // Straight to the page node: one change of node, none when it is current.
        for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
            QTreeWidgetItem* top = tree_->topLevelItem(i);
            if (top->data(0, kKindRole) != QStringLiteral("PROJECT") || subProject < 0 || subProject >= top->childCount())
                continue;
            QTreeWidgetItem* sub = top->child(subProject);
            QTreeWidgetItem* target = it->second.first < sub->childCount() ? sub->child(it->second.first) : sub;
            if (tree_->currentItem() != target)
                tree_->setCurrentItem(target);
        }
    }
    TGridView* view = GridView(QString::fromUtf8(it->second.second));
    if (!view)
        return 0;
    // Bring the grid's page (and its inner page) to the front.
    for (QWidget* w = view; w && w != this; w = w->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
            tabs->setCurrentWidget(w);
    view->setFocus();
    lastGrid_ = view;
    if (row >= 1 && row <= view->Grid()->RowCount())
        view->Grid()->SetFocusedRow(row - 1);
    return 0;
}

void TfrmChild::MarkMainItem(const QString& gridName, const std::string& uid, bool flag) {
    TGridModel* grid = Grid(gridName);
    TDataControl* view = ViewOfGrid(gridName);
    if (!grid || !view)
        return;
    const int id = view->IdentityPosition(), main = view->FieldPosition("主要清单"), kind = view->FieldPosition("类别");
    for (int r = 0; r < grid->RowCount(); ++r) {
        const QString k = grid->Cell(r, kind).toString();
        if (grid->Cell(r, id).toString() == Q(uid) && (k == QStringLiteral("8") || k == QStringLiteral("9"))) {
            grid->SetCell(r, main, flag);
            return;
        }
    }
}

void TfrmChild::MarkMainItemJZ(const std::string& uid, bool flag) { MarkMainItem(QStringLiteral("DataViewJZGC"), uid, flag); }

void TfrmChild::MarkMainItemJD(const std::string& uid, bool flag) { MarkMainItem(QStringLiteral("DataViewJDGC"), uid, flag); }

void TfrmChild::MarkMainItemJS(const std::string& uid, bool flag) { MarkMainItem(QStringLiteral("DataViewJSGC"), uid, flag); }

void TfrmChild::MarkMainItemCS(const std::string& uid, bool flag) { MarkMainItem(QStringLiteral("DataViewCSXM"), uid, flag); }

void TfrmChild::MarkEvaluatedMaterial(const std::string& uid, bool flag) {
    TGridModel* grid = Grid(QStringLiteral("DataViewRcjzycl"));
    TDataControl* view = ViewOfGrid(QStringLiteral("DataViewRcjzycl"));
    const int id = view->IdentityPosition(), col = view->FieldPosition("参与评审的材料或设备");
    for (int r = 0; r < grid->RowCount(); ++r)
        if (grid->Cell(r, id).toString() == Q(uid)) {
            grid->SetCell(r, col, flag);
            return;
        }
}

} // namespace kv
