// The project window's sub-projects: the views of each, making one current,
// the commands that add, delete and rename them, the project attributes and
// the standard interface data of the node menu.

#include "editing/ui/ut_ChildParts.h"

#include "exchange/u_ExchangeCommands.h"

#include <QTreeWidget>

#include <algorithm>

namespace kv {
using namespace childparts;

TfrmChild::TSubViews& TfrmChild::ViewsOf(int index) {
    auto& slot = subViews_[index];
    if (slot)
        return *slot;
    slot = std::make_unique<TSubViews>();
    TKVDataBase& db = *ws_->SubProjects()[static_cast<std::size_t>(index)]->DataBase;
    auto& v = slot->views;
    v[QStringLiteral("DataViewjbxx")] = std::make_unique<TJBXXDataControl>(&db.JBXX, tenderSide_);
    v[QStringLiteral("DataViewflsz")] = std::make_unique<TFeeDataControl>(&db.FLSZ, tenderSide_);
    v[QStringLiteral("DataViewgchz")] = std::make_unique<TGCHZDataControl>(&db.GCHZ, tenderSide_);
    v[QStringLiteral("DataViewqtxm")] = std::make_unique<TQTXMDataControl>(&db.QTXM, tenderSide_);
    v[QStringLiteral("DataViewlxxm")] = std::make_unique<TLXXMDataControl>(&db.LXXM, tenderSide_);
    const std::pair<const char*, TTableId> bills[] = {
        {"JZ", TTableId::JZGC}, {"JD", TTableId::JDGC}, {"JS", TTableId::JSGC}, {"CS", TTableId::CSXM}};
    for (const auto& [prefix, id] : bills) {
        auto contents = std::make_unique<TDEHLDataControl>(tenderSide_);
        auto fees = std::make_unique<TDEQFDataControl>(tenderSide_);
        const QString p = QString::fromUtf8(prefix);
        const QString billGrid = p == QStringLiteral("CS") ? QStringLiteral("DataViewCSXM")
                                                           : QStringLiteral("DataView%1GC").arg(p);
        v[billGrid] = std::make_unique<TFBFXDataControl>(&db.Bill(id), tenderSide_, fees.get(), contents.get());
        v[QStringLiteral("DataView%1_DEHL").arg(p)] = std::move(contents);
        v[QStringLiteral("DataView%1_DEQF").arg(p)] = std::move(fees);
    }
    v[QStringLiteral("DataViewRcjzycl")] = std::make_unique<TZYCLDataControl>(&db.ZYCL, tenderSide_);
    v[QStringLiteral("DataViewRcjhz")] = std::make_unique<TCJHZDataControl>(&db.CJHZ, tenderSide_);
    v[QStringLiteral("DataViewRcjjgcl")] = std::make_unique<TJGCLDataControl>(&db.JGCL, tenderSide_);
    v[QStringLiteral("DataViewRcjjgjx")] = std::make_unique<TJGJXDataControl>(&db.JGJX, tenderSide_);
    v[QStringLiteral("DataViewRcjphb")] = std::make_unique<TPHBDataControl>(&db.PHB, tenderSide_);
    v[QStringLiteral("DataViewRcjjxtb")] = std::make_unique<TConstructControl>(&db.JXTB, tenderSide_);
    v[QStringLiteral("DataViewFDJ")] = std::make_unique<TFSDControl>(&db.FDJ, tenderSide_);
    v[QStringLiteral("DataViewSDJ")] = std::make_unique<TFSDControl>(&db.SDJ, tenderSide_);
    v[QStringLiteral("DataViewDDJ")] = std::make_unique<TFSDControl>(&db.DDJ, tenderSide_);
    v[QStringLiteral("DataViewSSL")] = std::make_unique<TSSLControl>(&db.SSL, tenderSide_);
    v[QStringLiteral("DataViewSSLGX")] = std::make_unique<TSSLGXControl>(&db.SSLGX, tenderSide_);
    for (auto& [name, view] : v)
        view->Active = false;
    return *slot;
}

void TfrmChild::BindViews(TSubViews& v) {
    for (auto& [name, view] : v.views)
        view->BindTreeList(Grid(name), gridColumns_);
    v.bound = true;
}

void TfrmChild::MakeCurrent(int index) {
    index = std::clamp(index, 0, static_cast<int>(ws_->SubProjects().size()) - 1);
    for (auto& [i, sub] : subViews_)
        for (auto& [name, view] : sub->views)
            view->Active = false;
    current_ = index;
    TSubViews& v = ViewsOf(index);
    if (!v.bound) {
        BindViews(v);
        ApplyLayout();
    }
    for (auto& [name, view] : v.views) {
        view->Active = true;
        view->InstallEditRule();
    }
    projectJbxx_->InstallEditRule();
    qtzyxm_->InstallEditRule();
}

bool TfrmChild::NewSubProject() {
    const auto name = prompt_.AskSubProjectName(ws_->Attributes().projectName);
    if (!name)
        return false;
    SaveGrids(false);
    TSPrjData& sub = ws_->AddSubProject(*name);
    BindViews(ViewsOf(sub.Index));
    ApplyLayout();
    MakeCurrent(sub.Index);
    BuildTree();
    SelectSubProject(sub.Index);
    LoadNewProjectTemplates(false);
    SaveGrids(false);
    return true;
}

bool TfrmChild::DeleteSubProject(int index) {
    if (ws_->SubProjects().size() <= 1) {
        prompt_.Info("必须保留一个单项工程！", "提示");
        return false;
    }
    if (index < 0 || index >= static_cast<int>(ws_->SubProjects().size()))
        return false;
    if (prompt_.OkCancel("您确认要删除单项工程[" + ws_->SubProjects()[static_cast<std::size_t>(index)]->Name + "]吗？",
                         "提示") != TPromptButton::Ok)
        return false;
    // The grids hold the current sub-project's edits: into its tables first.
    SaveGrids(false);
    for (auto& [name, grid] : grids_)
        grid->EditRule = nullptr;
    // Views of the later sub-projects move down one place.
    subViews_.erase(index);
    std::map<int, std::unique_ptr<TSubViews>> renumbered;
    for (auto& [i, v] : subViews_)
        renumbered[i > index ? i - 1 : i] = std::move(v);
    subViews_ = std::move(renumbered);
    ws_->RemoveSubProject(index);
    current_ = -1;
    MakeCurrent(0);
    BuildTree();
    SelectSubProject(0);
    LoadGrids();
    return true;
}

bool TfrmChild::RenameSubProject(int index) {
    if (index < 0 || index >= static_cast<int>(ws_->SubProjects().size()))
        return false;
    auto& sub = *ws_->SubProjects()[static_cast<std::size_t>(index)];
    const auto name = prompt_.AskSubProjectName(sub.Name);
    if (!name)
        return false;
    sub.Name = *name;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i)
        if (tree_->topLevelItem(i)->data(0, kKindRole) == QStringLiteral("PROJECT"))
            tree_->topLevelItem(i)->child(index)->setText(0, Q(*name));
    return true;
}

bool TfrmChild::EditProjectAttributes() {
    TPrjAttri attri = ws_->Attributes();
    if (!prompt_.EditAttributes(attri))
        return false;
    ws_->Attributes() = attri;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i)
        if (tree_->topLevelItem(i)->data(0, kKindRole) == QStringLiteral("PROJECT"))
            tree_->topLevelItem(i)->setText(0, Q(attri.projectName));
    prompt_.Info("工程属性修改成功!", "提示");
    return true;
}

TExchangeContext TfrmChild::ExchangeContext() {
    return {*ws_, tenderSide_, settings_, prompt_, prompt_.Progress(), [this] { SaveGrids(false); },
            [this] { LoadGrids(); }};
}

bool TfrmChild::ImportStandardData() {
    const TImportFileFilter filter = ImportFileFilter(tenderSide_);
    const auto file = prompt_.ChooseImportFile(filter.extension, filter.filter);
    if (!file)
        return false;
    TExchangeContext c = ExchangeContext();
    return ImportStandardFile(c, current_, *file);
}

bool TfrmChild::ExportStandardData() {
    TExchangeContext c = ExchangeContext();
    if (tenderSide_)
        return ExportStandardFiles(c, {}) > 0; // says it is for the bid side only
    const auto folder = prompt_.ChooseFolder("请选择要导出的目录");
    return folder && ExportStandardFiles(c, *folder) > 0;
}

} // namespace kv
