#include "editing/ui/ut_Child.h"

#include "editing/ui/uKVGridView.h"
#include "editing/ui/u_NotesEditor.h"
#include "editing/ui/u_NodeDelegate.h"
#include "editing/ui/ut_ImportData.h"
#include "editing/u_BasicInfoRules.h"
#include "editing/u_GridTemplate.h"
#include "editing/u_RateSettings.h"
#include "exchange/u_ExchangeCommands.h"
#include "reports/ui/u_PDFViewer.h"
#include "services/ui/u_EnterpriseLookups.h"
#include "core/u_Codec.h"
#include "core/u_FileUtil.h"

#include <filesystem>

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kv {
namespace {

constexpr int kKindRole = Qt::UserRole + 1;  // "ROOT", "PROJECT", "SPRJ", "PAGE", "QTZYXM"
constexpr int kIndexRole = Qt::UserRole + 2; // sub-project index of SPRJ and PAGE nodes

const char* kMaintenanceDefault = "mwtk7358!";

// The bill pages: grid, page name, caption, norm prefix.
struct TBillPage {
    const char* grid;
    const char* page;
    const char* caption;
    const char* norms;
};
const TBillPage kBills[] = {{"DataViewJZGC", "CxTSfbfxjzgc", "建筑工程", "JZ"},
                            {"DataViewJDGC", "CxTSfbfxjdgc", "机电设备及安装工程", "JD"},
                            {"DataViewJSGC", "CxTSfbfxjsgc", "金属结构及安装工程", "JS"}};

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

// The views of one sub-project, by grid name.
struct TfrmChild::TSubViews {
    std::map<QString, std::unique_ptr<TDataControl>> views;
    bool bound = false;
};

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

// ---- building --------------------------------------------------------------------

QWidget* TfrmChild::RowButtons(const QString& pageName, const QString& grid) {
    auto* bar = new QWidget;
    bar->setObjectName(pageName + QStringLiteral("_buttons"));
    auto* l = new QHBoxLayout(bar);
    l->setContentsMargins(0, 0, 0, 0);
    const std::pair<const char*, int> buttons[] = {{"增加", 101}, {"插入", 102}, {"删除", 103}, {"删除全部", 104}};
    for (const auto& [text, tag] : buttons) {
        auto* b = new QPushButton(QString::fromUtf8(text));
        b->setProperty("tag", tag);
        b->setProperty("page", pageName);
        b->setObjectName(pageName + QStringLiteral("_") + QString::number(tag));
        connect(b, &QPushButton::clicked, this, [this, grid, tag] {
            TDataControl* view = ViewOfGrid(grid);
            if (!view)
                return;
            switch (tag) {
            case 101: view->AddRow(); break;
            case 102: view->InsertRow(); break;
            case 103: view->DeleteRow(prompt_); break;
            default: view->DeleteAllRows(prompt_); break;
            }
        });
        buttons_.push_back(b);
        l->addWidget(b);
    }
    // 导出EXCEL and 导入EXCEL of the bill pages, with their bill kind.
    static const std::map<QString, int> sheetPages = {{QStringLiteral("CxTSfbfxjzgc"), 0},
                                                      {QStringLiteral("CxTSfbfxjdgc"), 1},
                                                      {QStringLiteral("CxTSfbfxjsgc"), 2},
                                                      {QStringLiteral("CxTCSXM"), 3}};
    if (const auto s = sheetPages.find(pageName); s != sheetPages.end())
        for (const bool exporting : {true, false}) {
            auto* b = new QPushButton(exporting ? QStringLiteral("导出EXCEL") : QStringLiteral("导入EXCEL"));
            b->setProperty("tag", exporting ? 201 : 202);
            b->setProperty("page", pageName);
            b->setObjectName(pageName + (exporting ? QStringLiteral("_201") : QStringLiteral("_202")));
            connect(b, &QPushButton::clicked, this, [this, grid, kind = s->second, exporting] {
                TDataControl* view = ViewOfGrid(grid);
                if (!view || current_ < 0)
                    return;
                if (exporting) {
                    ExportSpreadsheet(*view->Grid(), prompt_, this);
                    return;
                }
                SaveGrids(true);
                ImportSpreadsheet(*view, *ws_->SubProjects().at(static_cast<std::size_t>(current_))->DataBase, kind,
                                  tenderSide_, prompt_, this);
            });
            buttons_.push_back(b);
            l->addWidget(b);
        }
    // The template buttons of the pages that have them (those of 风单价 carry no tag).
    static const std::map<QString, std::tuple<const char*, const char*, const char*, int>> templates = {
        {QStringLiteral("CxTSjbxxjbxx"), {"JBXX", "导出取费表", "导入取费表", 301}},
        {QStringLiteral("CxTSflsz"), {"FL", "导出费率", "导入费率", 301}},
        {QStringLiteral("CxTSqtxm"), {"QTXM", "导出其他", "导入其他", 301}},
        {QStringLiteral("CxTSlxxm"), {"LXXM", "导出零星", "导入零星", 301}},
        {QStringLiteral("CxTSgchz"), {"GCHZ", "导出汇总", "导入汇总", 301}},
        {QStringLiteral("CxTSFBfdj"), {"FDJ", "导出模板", "导入模板", 0}}};
    if (const auto t = templates.find(pageName); t != templates.end()) {
        const auto& [ext, exportText, importText, tag] = t->second;
        const std::string extension = ext;
        for (const bool exporting : {true, false}) {
            auto* b = new QPushButton(QString::fromUtf8(exporting ? exportText : importText));
            const int buttonTag = tag == 0 ? 0 : exporting ? 301 : 302;
            b->setProperty("tag", buttonTag);
            b->setProperty("page", pageName);
            b->setObjectName(pageName + (exporting ? QStringLiteral("_export") : QStringLiteral("_import")));
            connect(b, &QPushButton::clicked, this, [this, grid, extension, exporting] {
                if (exporting)
                    ExportTemplate(grid, extension);
                else
                    ImportTemplate(grid, extension);
            });
            buttons_.push_back(b);
            l->addWidget(b);
        }
    }
    l->addStretch();
    return bar;
}

QWidget* TfrmChild::AddGridPage(QTabWidget* tabs, const QString& pageName, const QString& caption,
                                const QString& gridName, bool withNorms, const QString& normPrefix) {
    auto* page = new QWidget;
    page->setObjectName(pageName);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    auto makeGrid = [this](const QString& name) {
        auto model = std::make_unique<TGridModel>(name, GridDesign(name));
        auto* view = new TGridView;
        view->setObjectName(name);
        view->SetGrid(model.get());
        view->installEventFilter(this);
        gridViews_[name] = view;
        grids_[name] = std::move(model);
        return view;
    };
    // Other-specialty items come with their file (导入其他专业组价明细): no empty rows.
    if (pageName != QStringLiteral("CxTSqtzyxm"))
        layout->addWidget(RowButtons(pageName, gridName));
    if (!withNorms) {
        layout->addWidget(makeGrid(gridName));
    } else {
        auto* split = new QSplitter(Qt::Vertical);
        split->addWidget(makeGrid(gridName));
        auto* normTabs = new QTabWidget;
        normTabs->setObjectName(pageName + QStringLiteral("_norms"));
        for (const auto& [suffix, title] : {std::pair{QStringLiteral("DEHL"), QStringLiteral("定额含量")},
                                            std::pair{QStringLiteral("DEQF"), QStringLiteral("定额取费")}}) {
            const QString normGrid = QStringLiteral("DataView%1_%2").arg(normPrefix, suffix);
            const QString normPage = QStringLiteral("CxTS%1%2").arg(normPrefix.toLower(), suffix.toLower());
            auto* w = new QWidget;
            w->setObjectName(normPage);
            auto* l = new QVBoxLayout(w);
            l->setContentsMargins(0, 0, 0, 0);
            l->addWidget(RowButtons(normPage, normGrid));
            l->addWidget(makeGrid(normGrid));
            normTabs->addTab(w, title);
        }
        split->addWidget(normTabs);
        split->setSizes({420, 220});
        layout->addWidget(split);
    }
    if (tabs)
        tabs->addTab(page, caption);
    return page;
}

void TfrmChild::BuildPages() {
    auto* layout = new QHBoxLayout(this);
    auto* split = new QSplitter(Qt::Horizontal);
    layout->addWidget(split);
    tree_ = new QTreeWidget;
    tree_->setHeaderHidden(true);
    tree_->setObjectName(QStringLiteral("NavTree"));
    tree_->setItemDelegate(new TNodeDelegate(tree_));
    tree_->setStyleSheet(QStringLiteral("QTreeView { selection-background-color: #DCE8FC; }"));
    split->addWidget(tree_);
    BuildNodeMenu();
    // Alt+Up asks for the maintenance password wherever the focus is in the
    // window (the tree and the grids use Up themselves).
    auto* maintenance = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Up), this);
    maintenance->setContext(Qt::WidgetWithChildrenShortcut);
    connect(maintenance, &QShortcut::activated, this, &TfrmChild::AskMaintenance);
    pages_ = new QTabWidget;
    pages_->setObjectName(QStringLiteral("CxPCMain"));
    pages_->tabBar()->hide(); // the tree chooses the page
    split->addWidget(pages_);
    split->setSizes({250, 950});

    auto notesPage = [this](const char* name, const char* caption, TNotesEditor*& editor) {
        auto* page = new QWidget;
        page->setObjectName(QString::fromUtf8(name));
        auto* l = new QVBoxLayout(page);
        editor = MakeNotesEditor();
        l->addWidget(editor);
        pages_->addTab(page, QString::fromUtf8(caption));
    };
    notesPage("CxTSzbsm", "招标说明", tenderNotes_);
    notesPage("CxTStbsm", "投标说明", bidNotes_);

    auto innerTabs = [this](const char* name, const char* caption) {
        auto* tabs = new QTabWidget;
        tabs->setObjectName(QString::fromUtf8(name) + QStringLiteral("_inner"));
        auto* page = new QWidget;
        page->setObjectName(QString::fromUtf8(name));
        auto* l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(tabs);
        pages_->addTab(page, QString::fromUtf8(caption));
        return tabs;
    };

    QTabWidget* jbxx = innerTabs("CxTSjbxx", "基本信息");
    AddGridPage(jbxx, QStringLiteral("CxTSjbxxjbxx"), QStringLiteral("基本信息"), QStringLiteral("DataViewjbxx"), false, {});
    // The PDF notes: an embedded viewer each, with 导入 and 清除.
    AddPdfNotePages(jbxx);

    QWidget* flsz = AddGridPage(nullptr, QStringLiteral("CxTSflsz"), {}, QStringLiteral("DataViewflsz"), false, {});
    auto* choices = new QHBoxLayout;
    for (auto [label, box, name] : {std::tuple{"工程性质：", &rateNature_, "rateNature"},
                                    std::tuple{"工程类别：", &rateClass_, "rateClass"},
                                    std::tuple{"计税施工地区：", &rateArea_, "rateArea"}}) {
        choices->addWidget(new QLabel(QString::fromUtf8(label)));
        *box = new QComboBox;
        (*box)->setObjectName(QString::fromUtf8(name));
        (*box)->setEditable(true);
        (*box)->setMinimumWidth(150);
        choices->addWidget(*box);
        QComboBox* b = *box;
        connect(b, &QComboBox::currentTextChanged, this, [this, b] { OnRateChoiceChanged(b); });
    }
    choices->addStretch();
    static_cast<QVBoxLayout*>(flsz->layout())->insertLayout(0, choices);
    pages_->addTab(flsz, QStringLiteral("费率设置"));

    QTabWidget* fbfx = innerTabs("CxTSfbfx", "分类分项");
    for (const auto& b : kBills)
        AddGridPage(fbfx, QString::fromUtf8(b.page), QString::fromUtf8(b.caption), QString::fromUtf8(b.grid), true,
                    QString::fromUtf8(b.norms));
    AddGridPage(pages_, QStringLiteral("CxTCSXM"), QStringLiteral("措施项目"), QStringLiteral("DataViewCSXM"), true,
                QStringLiteral("CS"));
    AddGridPage(pages_, QStringLiteral("CxTSqtxm"), QStringLiteral("其他项目"), QStringLiteral("DataViewqtxm"), false, {});
    AddGridPage(pages_, QStringLiteral("CxTSlxxm"), QStringLiteral("零星工作"), QStringLiteral("DataViewlxxm"), false, {});
    AddGridPage(pages_, QStringLiteral("CxTSgchz"), QStringLiteral("工程汇总"), QStringLiteral("DataViewgchz"), false, {});
    QTabWidget* rcj = innerTabs("CxTSrcj", "工料分析");
    for (const auto& [page, caption, grid] :
         {std::tuple{"CxTSrcjzycl", "主要材料", "DataViewRcjzycl"}, std::tuple{"CxTSrcjhz", "人材机汇总", "DataViewRcjhz"},
          std::tuple{"CxTSrcjjgcl", "甲供材料", "DataViewRcjjgcl"}, std::tuple{"CxTSrcjjgjx", "甲供机械", "DataViewRcjjgjx"},
          std::tuple{"CxTSrcjphb", "混凝土砂浆配合比", "DataViewRcjphb"},
          std::tuple{"CxTSrcjjxtb", "施工机械台班", "DataViewRcjjxtb"}})
        AddGridPage(rcj, QString::fromUtf8(page), QString::fromUtf8(caption), QString::fromUtf8(grid), false, {});
    QTabWidget* fb = innerTabs("CxTSFB", "风水电");
    for (const auto& [page, caption, grid] :
         {std::tuple{"CxTSFBfdj", "风单价", "DataViewFDJ"}, std::tuple{"CxTSFBsdj", "水单价", "DataViewSDJ"},
          std::tuple{"CxTSFBddj", "电单价", "DataViewDDJ"}, std::tuple{"CxTSFBssl", "砂石料", "DataViewSSL"},
          std::tuple{"CxTSFBsslgx", "砂石料工序", "DataViewSSLGX"}})
        AddGridPage(fb, QString::fromUtf8(page), QString::fromUtf8(caption), QString::fromUtf8(grid), false, {});
    AddGridPage(pages_, QStringLiteral("CxTSqtzyxm"), QStringLiteral("其他专业项目"), QStringLiteral("DataViewqtzyxm"),
                false, {});
}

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

// Column settings for every grid with the views of every sub-project, the
// page captions and visibility, the norm panels and the row buttons.
void TfrmChild::ApplyLayout() {
    const bool all = MaintenanceMode();
    for (auto& [name, grid] : grids_) {
        std::vector<TDataControl*> views;
        for (auto& [index, sub] : subViews_)
            if (auto it = sub->views.find(name); it != sub->views.end())
                views.push_back(it->second.get());
        if (name == QStringLiteral("DataViewjbxx"))
            views.push_back(projectJbxx_.get());
        if (name == QStringLiteral("DataViewqtzyxm"))
            views.push_back(qtzyxm_.get());
        ApplyColumnSettings(*grid, gridColumns_, all, tenderSide_, views);
    }
    const char* visSection = tenderSide_ ? "ZbVisibel" : "TbVisibel";
    auto applyPage = [&](QTabWidget* tabs, int i) {
        QWidget* page = tabs->widget(i);
        const std::string name = page->objectName().toStdString();
        tabs->setTabText(i, Q(config_.ReadString("TabCaption", name, tabs->tabText(i).toStdString())));
        tabs->setTabVisible(i, config_.ReadBool(visSection, name, true));
    };
    for (int i = 0; i < pages_->count(); ++i) {
        applyPage(pages_, i);
        if (auto* inner = pages_->widget(i)->findChild<QTabWidget*>(pages_->widget(i)->objectName() + QStringLiteral("_inner")))
            for (int k = 0; k < inner->count(); ++k)
                applyPage(inner, k);
    }
    // Setting.ini: the PDF notes pages.
    if (auto* inner = findChild<QTabWidget*>(QStringLiteral("CxTSjbxx_inner"))) {
        for (int k = 0; k < inner->count(); ++k) {
            const QString n = inner->widget(k)->objectName();
            if (n == QStringLiteral("CxTSjbxxzbsm") || n == QStringLiteral("CxTSjbxxtbsm"))
                inner->setTabVisible(k, settings_.set.BZSM);
            else if (n == QStringLiteral("CxTSjbxxtbhfl"))
                inner->setTabVisible(k, settings_.set.TBHFL);
        }
    }
    // Norm panels: always on the bid side, on the tender side only in maintenance.
    for (const char* prefix : {"CxTSfbfxjzgc", "CxTSfbfxjdgc", "CxTSfbfxjsgc", "CxTCSXM"})
        if (auto* norms = findChild<QTabWidget*>(QString::fromUtf8(prefix) + QStringLiteral("_norms")))
            norms->setVisible(!tenderSide_ || all);
    for (QComboBox* box : {rateNature_, rateClass_, rateArea_}) {
        box->setVisible(!settings_.set.FLSZ_ZY);
        box->setEnabled(tenderSide_ || all);
    }
    PageButtonsFromConfig();
}

void TfrmChild::PageButtonsFromConfig() {
    const bool all = MaintenanceMode();
    static const std::map<int, std::pair<const char*, const char*>> sections = {
        {101, {"ZbAdd", "TbAdd"}},       {102, {"ZbInsert", "TbInsert"}}, {103, {"ZbDel", "TbDel"}},
        {104, {"ZbDelAll", "TbDelAll"}}, {201, {"ZbExport", "TbExport"}}, {202, {"ZbImport", "TbImport"}},
        {301, {"ZbExport", "TbExport"}}, {302, {"ZbImport", "TbImport"}}, {999, {"ZBPDF", "TBPDF"}}};
    for (QPushButton* b : buttons_) {
        const int tag = b->property("tag").toInt();
        const auto it = sections.find(tag);
        const std::string page = b->property("page").toString().toStdString();
        const bool show = all || (it != sections.end() && config_.ReadBool(tenderSide_ ? it->second.first : it->second.second,
                                                                           page, tag == 999));
        b->setVisible(show);
    }
    for (QWidget* bar : findChildren<QWidget*>()) {
        if (!bar->objectName().endsWith(QStringLiteral("_buttons")))
            continue;
        bool any = false;
        for (QPushButton* b : bar->findChildren<QPushButton*>())
            any = any || !b->isHidden();
        bar->setVisible(any);
    }
}

void TfrmChild::ApplyReadOnlyStates() {
    const bool formal = !ws_->Attributes().formalFlag.empty();
    const bool all = MaintenanceMode();
    for (auto& [name, grid] : grids_) {
        const bool projectLevel = name == QStringLiteral("DataViewjbxx") || name == QStringLiteral("DataViewqtzyxm");
        if (formal)
            grid->ReadOnly = !projectLevel && !all;
        else
            grid->ReadOnly = !all && (name == QStringLiteral("DataViewqtxm") || name == QStringLiteral("DataViewlxxm") ||
                                      name == QStringLiteral("DataViewgchz"));
    }
    tenderNotes_->SetReadOnly(formal && !all);
    bidNotes_->SetReadOnly(formal && !all);
}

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

// ---- switching ------------------------------------------------------------------------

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

void TfrmChild::OnBasicInfoCellChanged(int row, int column) {
    TGridModel* grid = Grid(QStringLiteral("DataViewjbxx"));
    const TJBXXDataList& table = ws_->ProjectData().JBXX;
    if (column != projectJbxx_->FieldPosition("内容") || row < 0 || row >= table.Count() ||
        row >= grid->RowCount())
        return;
    const auto& stored = table.Items(row)->R();
    const std::string value = grid->Cell(row, column).toString().toStdString();
    if (value == stored.Content.Get())
        return;
    const TCellVerdict verdict = BasicInfoCellVerdict(stored.Variable.Get(), value);
    if (verdict == TCellVerdict::Keep)
        return;
    grid->SetCell(row, column, Q(stored.Content.Get()));
    if (verdict == TCellVerdict::TakeBackTooLong)
        prompt_.Info("该行最多输入255个字符！", "提示");
}

bool TfrmChild::ExportTemplate(const QString& gridName, const std::string& extension) {
    TDataControl* view = ViewOfGrid(gridName);
    if (!view || !view->Grid() || view->Grid()->RowCount() == 0)
        return false;
    const std::filesystem::path folder = ws_->Paths().program / "模板数据";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const auto file = prompt_.ChooseTemplateFile(true, folder, extension);
    if (!file)
        return false;
    if (std::filesystem::exists(*file, ec) &&
        prompt_.YesNo("文件已存在，要覆盖吗？", "提示", true) != TPromptButton::Yes)
        return false;
    try {
        WriteGridTemplate(*file, *view);
    } catch (const std::exception& e) {
        prompt_.Info(e.what(), "提示");
        return false;
    }
    prompt_.Info("导出模板成功！", "提示");
    return true;
}

bool TfrmChild::ImportTemplate(const QString& gridName, const std::string& extension) {
    TDataControl* view = ViewOfGrid(gridName);
    if (!view)
        return false;
    const std::filesystem::path folder = ws_->Paths().program / "模板数据";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const auto file = prompt_.ChooseTemplateFile(false, folder, extension);
    if (!file)
        return false;
    bool ok = false;
    try {
        ok = ReadGridTemplate(*file, *view);
    } catch (const std::exception&) {
        ok = false;
    }
    prompt_.Info(ok ? "模板导入成功" : "模板导入失败", "提示");
    return ok;
}

void TfrmChild::LoadNewProjectTemplates(bool withBasicInfo) {
    const std::filesystem::path folder = ws_->Paths().program / "模板数据";
    const auto load = [&](const char* file, const char* grid) {
        if (TDataControl* view = ViewOfGrid(QString::fromUtf8(grid)))
            try {
                ReadGridTemplate(folder / file, *view);
            } catch (const std::exception&) {
                // a damaged template leaves the page as it was
            }
    };
    if (withBasicInfo) {
        // The notes are the project's: a new sub-project keeps what was written.
        std::error_code ec;
        if (std::filesystem::exists(folder / "招标说明.rtf", ec))
            try {
                tenderNotes_->SetNotes(ReadFileBytes(folder / "招标说明.rtf"));
            } catch (const EFileError&) {
                // an unreadable template leaves the notes empty
            }
        load("基本信息.JBXX", "DataViewjbxx");
    }
    load("工程汇总.GCHZ", "DataViewgchz");
    load("其他项目.QTXM", "DataViewqtxm");
    load("零星工作项目.LXXM", "DataViewlxxm");
    if (!settings_.set.FLSZ_ZY) {
        load("费率设置.FL", "DataViewflsz");
        if (ratesLoaded_)
            if (TDataControl* view = ViewOfGrid(QStringLiteral("DataViewflsz")))
                FillBaseRates(*view, rates_);
    }
}

// A new project starts from the templates; every project gets the rate
// choices and rates of 费率设置.ini, a saved one with its chosen items.
void TfrmChild::StartFromTemplatesAndRates() {
    const bool fresh = ws_->IsNewProject();
    // The rate choices are hidden (ApplyLayout) and get no defaults when
    // the rates come from elsewhere.
    if (!settings_.set.FLSZ_ZY)
        FillRateChoices(!fresh);
    if (!fresh)
        return;
    LoadNewProjectTemplates(true);
    // The project's name goes into the basic information it names.
    if (tenderSide_) {
        TGridModel* grid = projectJbxx_->Grid();
        for (int r = 0; r < grid->RowCount(); ++r)
            if (grid->Cell(r, projectJbxx_->FieldPosition("项目名称")).toString().contains(QStringLiteral("工程名称")))
                grid->SetCell(r, projectJbxx_->FieldPosition("内容"), Q(ws_->Attributes().projectName), false);
    }
    SaveGrids(false);
}

void TfrmChild::FillRateChoices(bool withChosen) {
    const std::filesystem::path file = ws_->Paths().program / "费率设置.ini";
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return;
    rates_ = TIniFile::Load(file);
    ratesLoaded_ = true;
    const TRateItems items = ReadRateItems(rates_);
    for (auto [box, list] : {std::pair{rateNature_, &items.natures}, std::pair{rateClass_, &items.classes},
                             std::pair{rateArea_, &items.areas}}) {
        const QSignalBlocker quiet(box);
        const QString text = box->currentText();
        for (const std::string& item : *list)
            box->addItem(Q(item));
        box->setCurrentText(text);
    }
    if (TDataControl* view = ViewOfGrid(QStringLiteral("DataViewflsz")))
        FillBaseRates(*view, rates_);
    if (withChosen) {
        const TIniFile chosen = TIniFile::Load(ws_->Paths().work / "FLSZ.ini");
        rateNature_->setCurrentText(Q(chosen.ReadString("费率设置", "工程性质")));
        rateClass_->setCurrentText(Q(chosen.ReadString("费率设置", "工程类别")));
        rateArea_->setCurrentText(Q(chosen.ReadString("费率设置", "施工地区")));
        // The texts may be those the window opened with: fill anyway.
        OnRateChoiceChanged(rateNature_);
        OnRateChoiceChanged(rateArea_);
    }
}

// 工程性质 sets the measures-fee limits, 计税施工地区 the tax rate of every
// row; 工程类别 changes no cell.
void TfrmChild::OnRateChoiceChanged(QComboBox* box) {
    TDataControl* view = ViewOfGrid(QStringLiteral("DataViewflsz"));
    if (!ratesLoaded_ || !view || !view->Grid())
        return;
    const std::string text = box->currentText().toStdString();
    if (box == rateNature_)
        FillMeasureLimits(*view, rates_, text);
    else if (box == rateArea_)
        FillTaxRate(*view, rates_, text);
}

void TfrmChild::ShowPage(const QString& name) {
    QWidget* page = findChild<QWidget*>(name);
    for (QWidget* w = page; w && w != this; w = w->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
            tabs->setCurrentWidget(w);
}

// ---- IChildD -------------------------------------------------------------------------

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

// ---- saving, sub-projects, maintenance ------------------------------------------------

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

// ---- node menu and standard interface data -------------------------------------------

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

bool TfrmChild::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn)
        if (auto* view = qobject_cast<TGridView*>(watched))
            lastGrid_ = view;
    return QWidget::eventFilter(watched, event);
}

} // namespace kv
