#include "shell/ui/ut_Main.h"

#include "core/u_FileUtil.h"
#include "core/u_Global.h"
#include "core/u_IniFile.h"
#include "shell/u_MenuState.h"
#include "core/u_Rtf.h"

#include <tuple>
#include "editing/uKVDataControl.h"
#include "editing/ui/ut_Child.h"
#include "evaluation/ui/ut_SetEvaluate.h"
#include "reports/u_BatchPrint.h"
#include "reports/ui/u_PDFViewer.h"
#include "reports/ui/u_PrintReport.h"
#include "reports/ui/u_ReportWindows.h"
#include "shell/ui/u_FrmCD.h"
#include "shell/ui/u_FrmFile.h"
#include "shell/ui/u_Icons.h"
#include "shell/ui/u_ProjectDialogs.h"
#include "shell/ui/u_SettingsCommands.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

namespace fs = std::filesystem;

namespace kv {

bool& BusyFlag() {
    static bool busy = false;
    return busy;
}

namespace {

// The project commands ask through CommandUi when it is set (tests answer
// the questions), else through the window's dialogs.
class TCommandUiProxy : public IProjectUi {
public:
    TCommandUiProxy(IProjectUi*& commandUi, IProjectUi& dialogs) : commandUi_(commandUi), dialogs_(dialogs) {}
    void Info(const std::string& t, const std::string& c) override { Ui().Info(t, c); }
    void Warning(const std::string& t, const std::string& c) override { Ui().Warning(t, c); }
    TPromptButton OkCancel(const std::string& t, const std::string& c) override { return Ui().OkCancel(t, c); }
    TPromptButton YesNoCancel(const std::string& t, const std::string& c) override { return Ui().YesNoCancel(t, c); }
    TPromptButton YesNo(const std::string& t, const std::string& c, bool n) override { return Ui().YesNo(t, c, n); }
    std::optional<fs::path> ChooseFileToOpen(const fs::path& folder, const std::string& filter) override {
        return Ui().ChooseFileToOpen(folder, filter);
    }
    std::optional<fs::path> ChooseFileToSave(const fs::path& folder, const std::string& filter,
                                             const std::string& proposedName) override {
        return Ui().ChooseFileToSave(folder, filter, proposedName);
    }
    std::optional<std::string> AskPassword() override { return Ui().AskPassword(); }
    bool EditAttributes(TPrjAttri& attri, bool newMode) override { return Ui().EditAttributes(attri, newMode); }
    void ShowVersionMismatch(const TVersionInfo& program, const TVersionInfo& file, bool compatible) override {
        Ui().ShowVersionMismatch(program, file, compatible);
    }
    void ShowProjectFile(const fs::path& file) override { Ui().ShowProjectFile(file); }
    std::optional<fs::path> NewBidProject(TPrjAttri& attri) override { return Ui().NewBidProject(attri); }

private:
    IProjectUi& Ui() { return commandUi_ ? *commandUi_ : dialogs_; }
    IProjectUi*& commandUi_;
    IProjectUi& dialogs_;
};

} // namespace

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
    // Settings are read once, before anything else of the window.
    Settings() = TProgramSettings::Load(Folders().programFolder);
    dialogs_ = std::make_unique<TProjectDialogs>(this);
    uiProxy_ = std::make_unique<TCommandUiProxy>(CommandUi, *dialogs_);
    lifeCycle_ = std::make_unique<TProjectLifeCycle>(Folders(), SetInfo().TenderSide, Settings(), *uiProxy_);

    setObjectName(QStringLiteral("frmMain"));
    mdi_ = new QMdiArea(this);
    mdi_->setBackground(QColor(0x3A, 0x5F, 0x8A));
    setCentralWidget(mdi_);

    auto* toolbar = addToolBar(QStringLiteral("stbTopMenu"));
    toolbar->setObjectName(QStringLiteral("stbTopMenu"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar->setIconSize(QSize(32, 32));
    auto& lc = *lifeCycle_;
    auto afterOpen = [this](bool ok) {
        // Import reports success also when no window opened.
        if (!ok || !lifeCycle_->Project())
            return;
        ShowProjectState(QString::fromStdString(lifeCycle_->CurrentFile().string()));
        ApplyMenuState(true);
    };
    auto needsNoProject = [this](auto command) {
        return [this, command] {
            if (lifeCycle_->Project()) {
                dialogs_->Info("只能对一个工程进行操作！", "提示");
                return;
            }
            command();
        };
    };

    QMenu* file = menuBar()->addMenu(QStringLiteral("文件"));
    Add(file, "TbxNew", "新建", QKeySequence::New, true, needsNoProject([&lc, afterOpen] { afterOpen(lc.New()); }));
    Add(file, "TbxOpen", "打开", QKeySequence::Open, true, needsNoProject([&lc, afterOpen] { afterOpen(lc.Open()); }));
    Add(file, "TbxMeunSet", "菜单设置", {}, true, [this, toolbar] {
        MenuSettingsCommand(menuBar(), toolbar, this, [this] {
            // The new settings show at once; maintenance mode keeps everything shown.
            if (lifeCycle_->Project() && MaintenanceMode())
                OnProjectState(0, 2);
            else
                ApplyMenuState(lifeCycle_->Project() != nullptr);
        });
    });
    Add(file, "TbxFrmSet", "插页设置", {}, true,
        [this] { PageSettingsCommand(lifeCycle_->Host(), MaintenanceMode(), *uiProxy_, this); });
    Add(file, "TbxRowSet", "列设置", {}, true, [this] { ColumnSettingsCommand(lifeCycle_->Host(), *uiProxy_); });
    file->addSeparator();
    Add(file, "TbxSave", "保存", QKeySequence::Save, true, [this, &lc] {
        if (lc.Save())
            ShowProjectState(QString::fromStdString(lc.CurrentFile().string()));
    });
    Add(file, "TbxClose", "关闭", {}, true, [this] { CloseProjectWindow(); });
    Add(file, "TBXBS", "生成标书", {}, false, [this] { GenerateFile(); });
    Add(file, "TbxSaveF", "保存标书", {}, true, [this, &lc] {
        if (lc.Save())
            ShowProjectState(QString::fromStdString(lc.CurrentFile().string()));
    })->setVisible(false);
    Add(file, "TbxExport", "导出标书", {}, false, [&lc] { lc.Export(); });
    Add(file, "TbxImport", "导入标书", {}, false, [&lc, afterOpen] { afterOpen(lc.Import()); });
    file->addSeparator();
    Add(file, "TbxExit", "退出", QKeySequence(Qt::CTRL | Qt::Key_Q), true, [this] { close(); });
    Add(menuBar()->addMenu(QStringLiteral("刻录")), "TbxWrite", "刻录", {}, true, [this] {
        OpenBurnWindow();
    });
    QMenu* reports = menuBar()->addMenu(QStringLiteral("报表"));
    tenderReports_ = new QMenu(QStringLiteral("招标报表"), this);
    bidReports_ = new QMenu(QStringLiteral("投标报表"), this);
    Add(reports, "SpTBXSubmenuItem1", "招标报表", {}, false, [] {})->setMenu(tenderReports_);
    Add(reports, "SpTBXSubmenuItem2", "投标报表", {}, false, [] {})->setMenu(bidReports_);
    QMenu* windows = menuBar()->addMenu(QStringLiteral("窗口"));
    Add(windows, "Tbxcascade", "层叠窗口", {}, false, [this] { mdi_->cascadeSubWindows(); });
    Add(windows, "TbxHorizontal", "水平排列", {}, false, [this] { mdi_->tileSubWindows(); });
    Add(windows, "TbxVertical", "垂直排列", {}, false, [this] { mdi_->tileSubWindows(); });
    QMenu* help = menuBar()->addMenu(QStringLiteral("帮助"));
    Add(help, "TbxHelp", "帮助", QKeySequence(Qt::Key_F1), false, [this] {
        // The help is an HTML or PDF file beside the program.
        for (const char* name : {"help.html", "help.pdf"}) {
            const fs::path file = Folders().programFolder / name;
            std::error_code ec;
            if (fs::exists(file, ec)) {
                QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
                return;
            }
        }
        dialogs_->Info("帮助文件不存在！", "提示");
    });
    Add(help, "TbxHomePage", "公司主页", QKeySequence(Qt::CTRL | Qt::Key_H), false, [] {
        QDesktopServices::openUrl(QUrl(QString::fromStdString(HomePage())));
    });
    Add(help, "TbxUpdate", "检查更新", {}, false, [] {
        const TVersionInfo v = TVersionInfo::FromIni(TIniFile::Load(Folders().programFolder / "Version.ini"));
        QDesktopServices::openUrl(QUrl(QString::fromStdString(v.URL)));
    });
    Add(help, "bx6", "关于", QKeySequence(Qt::CTRL | Qt::Key_A), false, [this] { ShowAbout(); });

    auto tool = [&](const char* name, const char* caption, bool guarded, std::function<void()> f) {
        QAction* a = Add(nullptr, name, caption, {}, guarded, std::move(f));
        toolbar->addAction(a);
    };
    tool("TspNew", "新建", true, needsNoProject([&lc, afterOpen] { afterOpen(lc.New()); }));
    tool("TspOpen", "打开", true, needsNoProject([&lc, afterOpen] { afterOpen(lc.Open()); }));
    tool("TspSave", "保存", true, [this, &lc] {
        if (lc.Save())
            ShowProjectState(QString::fromStdString(lc.CurrentFile().string()));
    });
    tool("TspColse", "关闭", true, [this] { CloseProjectWindow(); });
    tool("TspImport", "导入标准接口数据", true, [this] {
        if (IProjectHost* host = lifeCycle_->Host())
            host->ImportStandardData();
    });
    tool("TspImportOther", "导入其他专业组价明细", true, [this] {
        if (auto* child = dynamic_cast<IChildD*>(lifeCycle_->Host()))
            child->ImportSpecialtyPDF();
    });
    tool("TspExport", "导出标准接口数据", true, [this] {
        if (IProjectHost* host = lifeCycle_->Host())
            host->ExportStandardData();
    });
    tool("TspSetPS", "设置评审", true, [this] { EditEvaluation(); });
    for (const auto& [name, caption, kind] : {std::tuple{"TspCalCheck", "计算性检查", 0}, std::tuple{"TspCheck", "规范性检查", 1}})
        tool(name, caption, true, [this, kind = kind] {
            if (!lifeCycle_->Project())
                dialogs_->Info("请首先打开工程项目，才能进行检查!", "提示");
            else if (OpenChecks)
                OpenChecks(kind);
        });
    tool("TspFile", "生成标书", false, [this] { GenerateFile(); });
    tool("TspKL", "刻录", true, [this] { Item(QStringLiteral("TbxWrite"))->trigger(); });
    tool("TspReport", "报表打印", true, [this] { PrintReports(); });
    tool("TspDH", "项目导航栏", false, [this] {
        if (QWidget* tree = projectSub_ ? projectSub_->findChild<QWidget*>(QStringLiteral("NavTree")) : nullptr)
            tree->setVisible(!tree->isVisible());
    });
    tool("TspBrowserPDF", "浏览PDF", false, [this] {
        const fs::path pdf = lifeCycle_->PdfToShow();
        std::error_code ec;
        if (pdf.empty() || !fs::exists(pdf, ec)) {
            dialogs_->Info("PDF文件不存在！", "提示");
            return;
        }
        TPDFControl viewer(true, this);
        viewer.ShowFile(QString::fromStdString(pdf.string()));
        viewer.ShowModal();
    });
    tool("TspExit", "退出", true, [this] { close(); });

    const int widths[4] = {250, 150, 750, 150};
    for (int i = 0; i < 4; ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setObjectName(QStringLiteral("SBState%1").arg(i));
        panels_[i]->setMinimumWidth(i == 2 ? 200 : widths[i]);
        panels_[i]->setFrameShape(QFrame::StyledPanel);
        if (i == 2)
            statusBar()->addWidget(panels_[i], 1);
        else
            statusBar()->addWidget(panels_[i]);
    }
    panels_[0]->setText(QStringLiteral("kvbd 水利工程电子招投标"));
    panels_[3]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    panels_[3]->setText(SideText());
    Item(QStringLiteral("TspImport"))->setText(QStringLiteral("导入标准接口数据"));
    ApplyCommandIcons(items_);
    ApplyMenuState(false);
    resize(1100, 720);
}

TfrmMain::~TfrmMain() = default;

QAction* TfrmMain::Add(QMenu* menu, const char* name, const char* caption, const QKeySequence& keys,
                       bool busyGuarded, std::function<void()> action) {
    auto* a = new QAction(QString::fromUtf8(caption), this);
    a->setObjectName(QString::fromUtf8(name));
    if (!keys.isEmpty())
        a->setShortcut(keys);
    connect(a, &QAction::triggered, this, [busyGuarded, action] {
        if (busyGuarded && BusyFlag())
            return;
        action();
    });
    if (menu)
        menu->addAction(a);
    items_[a->objectName()] = a;
    return a;
}

QAction* TfrmMain::Item(const QString& name) const {
    auto it = items_.find(name);
    return it == items_.end() ? nullptr : it->second;
}

std::string HomePage() {
    return TIniFile::Load(Folders().programFolder / "Config.ini").ReadString("Other", "HomePage", "https://kvbd.invalid/");
}

void TfrmMain::ShowAbout() {
    QDialog box(this);
    box.setWindowTitle(QStringLiteral("关于"));
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(new QLabel(QApplication::applicationDisplayName().isEmpty() ? windowTitle()
                                                                                    : QApplication::applicationDisplayName()));
    layout->addWidget(new QLabel(QStringLiteral("版本： ") + QString::fromStdString(TVersionInfo{}.VersionNo)));
    const auto lines = SetInfo().CompanyLines();
    if (lines.size() == 3)
        for (const auto& l : lines)
            layout->addWidget(new QLabel(QString::fromStdString(l)));
    const QString home = QString::fromStdString(HomePage());
    if (!home.isEmpty()) {
        auto* link = new QLabel(QStringLiteral("公司网址：<a href=\"%1\">%1</a>").arg(home));
        link->setOpenExternalLinks(true);
        layout->addWidget(link);
    }
    auto* ok = new QPushButton(QStringLiteral("确定"));
    QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
    box.exec();
}

bool TfrmMain::NotBuilt(const QAction* item) {
    // Commands whose windows do not exist yet: a hidden item, never a dead one.
    static const QStringList names = {};
    return names.contains(item->objectName());
}

void TfrmMain::RebuildReportMenus() {
    if (!lifeCycle_->Project())
        return;
    const bool tender = SetInfo().TenderSide;
    for (const auto& [menu, folder, bidOrder] :
         {std::tuple{tenderReports_, "招标报表", false}, std::tuple{bidReports_, "投标报表", true}}) {
        if (menu == tenderReports_ && !tender)
            continue;
        menu->clear();
        std::vector<std::string> files;
        std::error_code ec;
        for (fs::directory_iterator it(Folders().programFolder / folder, ec), end; !ec && it != end; it.increment(ec))
            files.push_back(it->path().filename().string());
        for (const auto& caption : ReportCaptions(files, bidOrder))
            menu->addAction(QString::fromStdString(caption), this, [this, bid = bidOrder, caption] {
                if (!BusyFlag())
                    RunMenuReport(bid, caption);
            });
    }
}

std::unique_ptr<TReportWindows> TfrmMain::ReportWindowsFor(IChildD& child) {
    return std::make_unique<TReportWindows>(
        static_cast<IProjectUi&>(*dialogs_), MaintenanceMode(), Folders().programFolder,
        [&child](bool bid, bool asText) { return bid ? child.GetBidNotes(asText) : child.GetTenderNotes(asText); }, this);
}

namespace {

// The open project as batch printing sees it.
TBatchProject BatchProjectOf(IProjectHost& host, IChildD& child, IReportHost& windows) {
    TProjectWorkspace& ws = host.Workspace();
    TBatchProject p;
    p.host = &windows;
    p.project = &ws.ProjectData();
    p.subProjects = &ws.SubProjects();
    p.tenderSide = SetInfo().TenderSide;
    p.projectName = child.GetProjectName();
    p.programFolder = Folders().programFolder;
    p.projectsFolder = Folders().ProjectsFolder();
    p.workFolder = ws.Paths().work;
    p.scratchFolder = Folders().scratchFolder;
    p.set = Settings().set;
    return p;
}

} // namespace

void TfrmMain::RunMenuReport(bool bidSide, const std::string& name) {
    IProjectHost* host = lifeCycle_->Host();
    auto* child = dynamic_cast<IChildD*>(host);
    if (!child)
        return;
    child->SaveGrids(true);
    const auto windows = ReportWindowsFor(*child);
    TBatchPrint batch(BatchProjectOf(*host, *child, *windows));
    batch.Produced().folder = Folders().scratchFolder / "PDF";
    try {
        batch.RunOne(name, bidSide, host->CurrentSubProject(),
                     Settings().config.ShowReportPDF ? TReportMode::Preview : TReportMode::Print, 0);
    } catch (const std::exception& e) {
        dialogs_->Warning(e.what(), "报表");
    }
}

void TfrmMain::PrintReports() {
    IProjectHost* host = lifeCycle_->Host();
    auto* child = dynamic_cast<IChildD*>(host);
    if (!child) {
        dialogs_->Info("请首先打开工程项目", "提示");
        return;
    }
    child->SaveGrids(true);
    const auto windows = ReportWindowsFor(*child);
    TPrintReport dialog(BatchProjectOf(*host, *child, *windows), GeneratedCount, std::max(host->CurrentSubProject(), 0),
                        static_cast<IProjectUi&>(*dialogs_), Settings().config.CanPrintReport, this);
    dialog.exec();
}

namespace {

// The progress of the PDF assembly in the program's progress window.
class TProgressWindow : public IProgressWindow {
public:
    explicit TProgressWindow(QWidget* parent) : window_(parent) {}
    void Open(const std::string& text, int maximum) override { window_.Start(QString::fromStdString(text), maximum); }
    void SetText(const std::string& text) override { window_.SetTitle(QString::fromStdString(text)); }
    void StepBy(int delta) override { window_.Step(delta); }
    void Close() override { window_.Finish(); }

private:
    TfrmProgress window_;
};

// 生成标书 in the program: the project window, the report windows, the
// save dialog and the archive helper window.
class TWindowGenerateHost : public IGenerateHost {
public:
    TWindowGenerateHost(IProjectUi& ui, IProjectHost& host, IChildD* child, QWidget* parent,
                        std::function<void(const fs::path&)> showFile)
        : ui_(ui), host_(host), child_(child), parent_(parent), showFile_(std::move(showFile)) {}
    IUserPrompt& Prompt() override { return ui_; }
    std::optional<fs::path> ChooseFileToSave(const fs::path& folder, const std::string& filter,
                                             const std::string& proposedName) override {
        return ui_.ChooseFileToSave(folder, filter, proposedName);
    }
    bool CheckRequiredInfo() override {
        return child_ ? child_->CheckRequiredInfo() : host_.Workspace().CheckRequiredInfo(ui_);
    }
    std::string GetProjectName() override {
        return child_ ? child_->GetProjectName() : host_.Workspace().GetProjectName();
    }
    void SaveGrids() override {
        if (child_)
            child_->SaveGrids(true);
        else
            host_.Workspace().SaveFiles();
    }
    bool SaveToWorkspace() override { return host_.SaveToWorkspace(); }
    bool AssemblePdf(const fs::path& target) override {
        TProjectWorkspace& ws = host_.Workspace();
        // Generation always makes the PDF, also in maintenance mode.
        TReportWindows windows(ui_, false, Folders().programFolder,
                               [this, &ws](bool bid, bool asText) {
                                   if (child_)
                                       return bid ? child_->GetBidNotes(asText) : child_->GetTenderNotes(asText);
                                   const std::string& stored = bid ? ws.bidNotes : ws.tenderNotes;
                                   return asText ? NotesText(stored) : stored;
                               },
                               parent_);
        TBatchProject p;
        p.host = &windows;
        p.project = &ws.ProjectData();
        p.subProjects = &ws.SubProjects();
        p.tenderSide = SetInfo().TenderSide;
        p.projectName = GetProjectName();
        p.programFolder = Folders().programFolder;
        p.projectsFolder = Folders().ProjectsFolder();
        p.workFolder = ws.Paths().work;
        p.scratchFolder = Folders().scratchFolder / "generate";
        p.set = Settings().set;
        TBatchPrint batch(p);
        TProgressWindow progress(parent_);
        return batch.Assemble(target, ui_, progress);
    }
    bool Pack(const std::vector<fs::path>& files, const fs::path& target, const std::string& password) override {
        TFrmFile window(parent_);
        return window.Pack(files, target, password);
    }
    void ShowProjectFile(const fs::path& file) override { showFile_(file); }

private:
    IProjectUi& ui_;
    IProjectHost& host_;
    IChildD* child_;
    QWidget* parent_;
    std::function<void(const fs::path&)> showFile_;
};

} // namespace

TGenerateOutcome TfrmMain::GenerateFile() {
    IProjectHost* host = lifeCycle_->Host();
    if (!host)
        return {};
    IProjectUi& ui = *uiProxy_;
    TWindowGenerateHost generateHost(ui, *host, dynamic_cast<IChildD*>(host), this, [this](const fs::path& file) {
        ShowProjectState(QString::fromStdString(file.string()));
    });
    TGenerateFile generate(Folders(), SetInfo().TenderSide, Settings(), host->Workspace(), generateHost);
    const TGenerateOutcome outcome = generate.Run();
    if (outcome.attempted)
        ++GeneratedCount; // burning becomes available after any attempt
    if (!outcome.pdf.empty())
        lifeCycle_->SetPdfToShow(outcome.pdf);
    return outcome;
}

void TfrmMain::EditEvaluation() {
    IProjectHost* host = lifeCycle_->Host();
    if (!lifeCycle_->Project() || !host) {
        uiProxy_->Info("请首先打开工程项目，才能进行详细评审设置", "提示");
        return;
    }
    auto* child = dynamic_cast<IChildD*>(host);
    if (!child)
        return;
    // The window works on what the grids show; the grids then show its marks.
    child->SaveGrids(true);
    // A working copy that cannot be made stops the window before it opens;
    // the user is told why, the project is unchanged.
    try {
        if (EditEvaluationSettings(host->Workspace().SubProjects(), child->GetProjectName(),
                                   host->CurrentSubProject(), Folders().scratchFolder, this))
            child->LoadGrids();
    } catch (const std::exception& e) {
        dialogs_->Warning(e.what(), "设置评审");
    }
}

void TfrmMain::OpenBurnWindow() {
    IUserPrompt& ui = *uiProxy_;
    if (GeneratedCount < 1) {
        ui.Warning("请检查是否已经生成标书！", "警告");
        return;
    }
    IProjectHost* host = lifeCycle_->Host();
    auto* child = dynamic_cast<IChildD*>(host);
    if (!child)
        return;
    child->SaveGrids(true);
    TBurnSetup setup;
    setup.folders = Folders();
    setup.tenderSide = SetInfo().TenderSide;
    setup.workspace = &host->Workspace();
    setup.bidderName = child->GetBidderName();
    setup.packPassword = Settings().security.PackPassword;
    setup.extraDrives = ImageDrivesOf(Folders().programFolder);
    TfrmCD::Open(setup, ui, this);
}

void TfrmMain::ApplyMenuState(bool projectOpen) {
    const TIniFile ini = TIniFile::Load(Folders().programFolder / "MenuSet.ini");
    std::vector<TMenuItemState> states;
    for (const auto& [name, action] : items_)
        states.push_back({name.toStdString(), action->text().toStdString(), true, true, false, {}});
    kv::ApplyMenuState(ini, MenuStateSection(SetInfo().TenderSide, projectOpen), states);
    for (const auto& s : states) {
        QAction* a = Item(QString::fromStdString(s.name));
        a->setText(QString::fromStdString(s.caption));
        a->setVisible(s.visible && !NotBuilt(a));
        a->setEnabled(s.enabled);
    }
    if (projectOpen)
        RebuildReportMenus();
    // The project window enables one of the imports by the node it shows.
    if (lifeCycle_->Project())
        for (const char* n : {"TspImport", "TspImportOther"})
            Item(QString::fromUtf8(n))->setEnabled(false);
}

void TfrmMain::OnProjectState(int what, int side) {
    if (side == 2) {
        RebuildReportMenus();
        for (auto& [name, a] : items_) {
            a->setVisible(!NotBuilt(a));
            a->setEnabled(true);
        }
        return;
    }
    ApplyMenuState(what == 1);
}

void TfrmMain::OnNodeKind(int kind) {
    Item(QStringLiteral("TspImport"))->setEnabled(kind == 2);
    Item(QStringLiteral("TspImportOther"))->setEnabled(kind == 1);
}

void TfrmMain::ShowProjectWindow(QWidget* child) {
    projectSub_ = mdi_->addSubWindow(child);
    projectSub_->setAttribute(Qt::WA_DeleteOnClose, false);
    projectSub_->installEventFilter(this);
    projectSub_->showMaximized();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    // The project window's own close button goes through the close command
    // (its question and save); later, because that frees the frame.
    if (watched == projectSub_ && event->type() == QEvent::Close) {
        event->ignore();
        QTimer::singleShot(0, this, [this] { CloseProjectWindow(); });
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::CloseProjectWindow() {
    if (!lifeCycle_->Project())
        return;
    // The life cycle owns the project window; freeing it takes it out of
    // its frame, which then goes too.
    if (!lifeCycle_->Close())
        return;
    if (projectSub_) {
        mdi_->removeSubWindow(projectSub_);
        delete projectSub_;
        projectSub_ = nullptr;
    }
    ShowProjectState(QString());
    ApplyMenuState(false);
}

std::filesystem::path TfrmMain::PendingProject() const {
    const fs::path tender = Folders().programFolder / "招标文件";
    const fs::path bid = Folders().programFolder / "投标文件";
    std::error_code ec;
    fs::path newest;
    fs::file_time_type newestTime{};
    for (fs::directory_iterator it(tender, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".QX")
            continue;
        const auto t = it->last_write_time(ec);
        if (newest.empty() || t > newestTime) {
            newest = it->path();
            newestTime = t;
        }
    }
    if (newest.empty())
        return {};
    const fs::path copy = bid / newest.filename();
    if (!fs::exists(copy, ec)) {
        fs::create_directories(bid, ec);
        // Whole or not at all: a cut copy would be taken for the project next time.
        try {
            CopyFileAtomic(newest, copy);
        } catch (const EFileError&) {
        }
    }
    return copy;
}

QString TfrmMain::SideText() const {
    return QStringLiteral("当前状态：") +
           (SetInfo().TenderSide ? QStringLiteral("【招标】") : QStringLiteral("【投标】"));
}

void TfrmMain::ShowProjectState(const QString& projectFile) {
    panels_[2]->setText(projectFile);
    panels_[3]->setText(SideText());
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    if (BusyFlag()) {
        event->ignore();
        return;
    }
    if (lifeCycle_->Project()) {
        CloseProjectWindow();
        if (lifeCycle_->Project()) {
            event->ignore();
            return;
        }
    }
    // The projects folder is per-run scratch.
    ClearFolder(Folders().ProjectsFolder());
    event->accept();
}

} // namespace kv
