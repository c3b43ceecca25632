// The project window's construction, its grids by name, saving and the
// maintenance prompt. The rest is split by concern: ut_ChildPages.cpp (the
// pages and their buttons), ut_ChildTree.cpp (the navigation tree),
// ut_ChildSubProjects.cpp (sub-projects and their views), ut_ChildD.cpp (the
// main window's calls), ut_ChildSettings.cpp and u_ChildNotes.cpp.

#include "editing/ui/ut_ChildParts.h"

#include "editing/ui/uKVGridView.h"
#include "editing/ui/u_NotesEditor.h"
#include "reports/ui/u_PDFViewer.h"
#include "services/ui/u_EnterpriseLookups.h"
#include "core/u_Codec.h"
#include "core/u_FileUtil.h"

#include <filesystem>

#include <QComboBox>
#include <QEvent>
#include <QTreeWidget>

namespace kv {
using namespace childparts;
namespace {

const char* kMaintenanceDefault = "mwtk7358!";

} // namespace

TfrmChild::TfrmChild(std::unique_ptr<TProjectWorkspace> workspace, bool tenderSide, const TProgramSettings& settings,
                     const TIniFile& config, const TIniFile& gridColumns, IChildPrompt& prompt, QWidget* parent)
    : QWidget(parent), ws_(std::move(workspace)), tenderSide_(tenderSide), settings_(settings), config_(config),
      gridColumns_(gridColumns), prompt_(prompt) {
    setWindowTitle(Q(ws_->Attributes().projectName));
    BuildPages();
    InstallAttachmentButtons();
    projectJbxx_ = std::make_unique<TJBXXDataControl>(&ws_->ProjectData().JBXX, tenderSide_);
    qtzyxm_ = std::make_unique<TQTZYXMDataControl>(&ws_->ProjectData().QTZYXM, tenderSide_);
    projectJbxx_->BindTreeList(Grid(QStringLiteral("DataViewjbxx")), gridColumns_);
    qtzyxm_->BindTreeList(Grid(QStringLiteral("DataViewqtzyxm")), gridColumns_);
    for (std::size_t i = 0; i < ws_->SubProjects().size(); ++i)
        BindViews(ViewsOf(static_cast<int>(i)));
    ApplyLayout();
    ApplyReadOnlyStates();
    tenderNotes_->SetNotes(ws_->tenderNotes);
    bidNotes_->SetNotes(ws_->bidNotes);
    rateNature_->setCurrentText(Q(ws_->rateNature));
    rateClass_->setCurrentText(Q(ws_->rateClass));
    rateArea_->setCurrentText(Q(ws_->rateArea));
    MakeCurrent(0);
    BuildTree();
    LoadGrids();
    projectJbxx_->LoadData();
    qtzyxm_->LoadData();
    // 获取项目经理 and 获取企业资质 fill basic-information rows from the enterprise library.
    AttachEnterpriseLookups(*findChild<QWidget*>(QStringLiteral("CxTSjbxxjbxx")), *Grid(QStringLiteral("DataViewjbxx")),
                            projectJbxx_->FieldPosition("引用号"), projectJbxx_->FieldPosition("内容"),
                            ws_->Paths().program, settings_.set, tenderSide_, prompt_);
    // The project's name follows the basic-information grid.
    connect(Grid(QStringLiteral("DataViewjbxx")), &TGridModel::GridDataChanged, this, [this] {
        projectJbxx_->SaveData();
        const std::string name = ws_->GetProjectName();
        if (!name.empty() && name != ws_->Attributes().projectName) {
            ws_->Attributes().projectName = name;
            for (int i = 0; i < tree_->topLevelItemCount(); ++i)
                if (tree_->topLevelItem(i)->data(0, kKindRole) == QStringLiteral("PROJECT"))
                    tree_->topLevelItem(i)->setText(0, Q(name));
        }
    });
    StartFromTemplatesAndRates();
    // Typed basic information that the platform could not take goes back
    // to what the table holds (the grid is written into it on every change).
    connect(Grid(QStringLiteral("DataViewjbxx")), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& at) { OnBasicInfoCellChanged(at.row(), at.column()); });
    // A project opens on its basic information.
    for (int i = 0; i < tree_->topLevelItemCount(); ++i)
        if (tree_->topLevelItem(i)->text(0) == QStringLiteral("基本信息"))
            tree_->setCurrentItem(tree_->topLevelItem(i));
    resize(1200, 760);
}

std::unique_ptr<TfrmChild> TfrmChild::OpenProjectWindow(std::unique_ptr<TProjectWorkspace> workspace,
                                                        bool tenderSide, const TProgramSettings& settings,
                                                        IChildPrompt& prompt, QWidget* parent) {
    const std::filesystem::path program = workspace->Paths().program;
    std::error_code ec;
    if (!std::filesystem::exists(program / "GridColumns.ini", ec)) {
        prompt.Info("列配置文件不存在,无法打开....", "提示");
        return nullptr;
    }
    return std::make_unique<TfrmChild>(std::move(workspace), tenderSide, settings,
                                       TIniFile::Load(program / "Config.ini"),
                                       TIniFile::Load(program / "GridColumns.ini"), prompt, parent);
}

TfrmChild::~TfrmChild() {
    // The tree and the grid widgets are deleted later by QWidget, when this
    // object is no longer a TfrmChild; they must not call back into it.
    if (tree_)
        tree_->disconnect(this);
    for (auto& [name, view] : gridViews_)
        if (view)
            view->disconnect(this);
    // Views go before the grids they are connected to; the grids stop
    // asking them first.
    for (auto& [name, grid] : grids_)
        grid->EditRule = nullptr;
    subViews_.clear();
    projectJbxx_.reset();
    qtzyxm_.reset();
}

TGridModel* TfrmChild::Grid(const QString& name) const {
    auto it = grids_.find(name);
    return it == grids_.end() ? nullptr : it->second.get();
}

TGridView* TfrmChild::GridView(const QString& name) const {
    auto it = gridViews_.find(name);
    return it == gridViews_.end() ? nullptr : it->second;
}

TDataControl* TfrmChild::ViewOfGrid(const QString& name) const {
    if (name == QStringLiteral("DataViewjbxx"))
        return projectJbxx_.get();
    if (name == QStringLiteral("DataViewqtzyxm"))
        return qtzyxm_.get();
    auto it = subViews_.find(current_);
    if (it == subViews_.end())
        return nullptr;
    auto v = it->second->views.find(name);
    return v == it->second->views.end() ? nullptr : v->second.get();
}

bool TfrmChild::SaveToWorkspace() {
    if (!CheckRequiredInfo())
        return false;
    SaveGrids(false);
    ViewsOf(0).views[QStringLiteral("DataViewjbxx")]->SaveData();
    const bool ok = ws_->SaveToWorkspace(prompt_, settings_.set);
    for (int i = 0; i < tree_->topLevelItemCount(); ++i)
        if (tree_->topLevelItem(i)->data(0, kKindRole) == QStringLiteral("PROJECT"))
            tree_->topLevelItem(i)->setText(0, Q(ws_->Attributes().projectName));
    return ok;
}

void TfrmChild::AskMaintenance() {
    const auto entered = prompt_.AskPassword();
    if (!entered)
        return;
    const TIniFile config = config_;
    const std::string password = config.ReadString("Security", "MaintenancePassword", kMaintenanceDefault);
    if (std::string(TrimBlanks(*entered)) != password)
        return;
    MaintenanceMode() = !MaintenanceMode();
    ApplyReadOnlyStates();
    emit ProjectStateChanged(MaintenanceMode() ? 0 : 1, MaintenanceMode() ? 2 : (tenderSide_ ? 0 : 1));
    ApplyLayout();
}

bool TfrmChild::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn)
        if (auto* view = qobject_cast<TGridView*>(watched))
            lastGrid_ = view;
    return QWidget::eventFilter(watched, event);
}

} // namespace kv
