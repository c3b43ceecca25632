// The main window: its frame, status bar, menu states, report menus and the
// larger commands (generation, burning, evaluation, report printing). The
// command table and the smaller commands are in ut_MainCommands.cpp.
#include "shell/ui/ut_Main.h"

#include "core/u_FileUtil.h"
#include "core/u_Global.h"
#include "core/u_IniFile.h"
#include "core/u_Rtf.h"
#include "editing/uKVDataControl.h"
#include "editing/ui/ut_Child.h"
#include "evaluation/ui/ut_SetEvaluate.h"
#include "reports/u_BatchPrint.h"
#include "reports/ui/u_PrintReport.h"
#include "reports/ui/u_ReportWindows.h"
#include "shell/u_MenuState.h"
#include "shell/ui/u_FrmCD.h"
#include "shell/ui/u_FrmFile.h"
#include "shell/ui/u_ProjectDialogs.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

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

    toolbar_ = addToolBar(QStringLiteral("stbTopMenu"));
    toolbar_->setObjectName(QStringLiteral("stbTopMenu"));
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setIconSize(QSize(32, 32));
    BuildCommands();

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
    // Wide enough for the toolbar of an open project (every item still
    // shows here), within the screen.
    int width = std::max(1100, toolbar_->sizeHint().width() + 24);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        width = std::min(width, screen->availableGeometry().width());
    ApplyMenuState(false);
    resize(width, 720);
}

TfrmMain::~TfrmMain() = default;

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
    if (!child)
        return;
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
        a->setVisible(s.visible);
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
            a->setVisible(true);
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
        QTimer::singleShot(0, this, [this] { Close(); });
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::Close() {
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
        Close();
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
