// The project window's pages, built from the page table: the grids with
// their row, spreadsheet and template buttons, captions and visibility from
// Config.ini, read-only states, the templates a new project starts from and
// the rate choices.

#include "editing/ui/ut_ChildParts.h"

#include "editing/ui/uKVGridView.h"
#include "editing/ui/u_NotesEditor.h"
#include "editing/ui/u_NodeDelegate.h"
#include "editing/ui/ut_ImportData.h"
#include "editing/u_BasicInfoRules.h"
#include "editing/u_GridTemplate.h"
#include "editing/u_RateSettings.h"
#include "core/u_FileUtil.h"

#include <filesystem>

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kv {
using namespace childparts;
namespace {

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

} // namespace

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

} // namespace kv
