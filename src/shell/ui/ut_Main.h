#pragma once
// The program's top-level window: the menu bar and the toolbar, the work
// area that holds the project window, the status bar, and the dispatch of
// the project commands.

#include "packaging/u_GenerateFile.h"
#include "shell/project/u_LifeCycle.h"

#include <QKeySequence>
#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QMdiSubWindow;
class QToolBar;

namespace kv {

class IChildD;
class TProjectDialogs;
class TReportWindows;

// Set while a check or correction runs: most commands do nothing and the
// window refuses to close.
bool& BusyFlag();

// The maker's home page (Config.ini [Other] HomePage).
std::string HomePage();

// What a command needs before it acts; when that is missing it does nothing
// or says why.
enum class TNeeds { Anything, NoProject, Project, ProjectWindow };

class TfrmMain;

// One command of the menu bar and the toolbar. A command shown in both has
// one row and two items of the same caption, icon, guard and action.
struct TMainCommand {
    const char* menuItem; // item in the menu bar, or nullptr
    const char* toolItem; // item on the toolbar, or nullptr
    const char* caption;
    QKeySequence keys; // of the menu item
    bool busyGuarded;  // does nothing while BusyFlag() is set
    TNeeds needs;
    const char* missing; // said (caption 提示) when `needs` fails; nullptr: nothing
    const char* icon;    // shipped freedesktop icon, or nullptr
    std::function<void(TfrmMain&)> action;
};

// The freedesktop names of every icon the commands use.
QStringList CommandIconNames();

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Shows a project window in the window's work area, maximised.
    void ShowProjectWindow(QWidget* child);

    // Panels 2 and 3 of the status bar: the current project file and the side.
    void ShowProjectState(const QString& projectFile);
    QString SideText() const;

    // The project commands; the life cycle opens project windows through
    // the factory the program gives it.
    TProjectLifeCycle& LifeCycle() { return *lifeCycle_; }
    // An item of the menu bar or the toolbar by its name (TspNew, TbxSave, ...).
    QAction* Item(const QString& name) const;
    // Applies a MenuSet.ini state: "initialize" without a project, "new"
    // with one (which also rebuilds the report menus).
    void ApplyMenuState(bool projectOpen);
    QMenu* ReportMenu(bool tender) const { return tender ? tenderReports_ : bidReports_; }
    // The command table: the toolbar holds its toolbar items in this order.
    static const std::vector<TMainCommand>& Commands();
    // The bid edition's newest project of 招标文件, copied to 投标文件.
    std::filesystem::path PendingProject() const;
    int GeneratedCount = 0;
    // 生成标书: the tender or bid file of the open project; every attempt
    // past the save dialog counts in GeneratedCount.
    TGenerateOutcome GenerateFile();
    // 刻录: after a generation in this run, the burn window.
    void OpenBurnWindow();
    // 设置评审: the evaluation window over the open project's sub-projects;
    // the project window's grids are saved before and reloaded after 确定.
    // Without a project window it does nothing (the command says why).
    void EditEvaluation();
    // What the project commands, generation and burning ask the user
    // through; the window's own dialogs unless set (tests answer them).
    IProjectUi* CommandUi = nullptr;
    // 计算性检查 (kind 0) and 规范性检查 (kind 1) on the open project; the
    // program gives the window that runs them.
    std::function<void(int kind)> OpenChecks;

public slots:
    // What the project window reports (replacing its window messages).
    void OnProjectState(int what, int side);
    void OnNodeKind(int kind);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Makes the items of the command table and puts them into the menu bar
    // and the toolbar.
    void BuildCommands();
    void Run(const TMainCommand& command);
    bool Has(TNeeds needs);
    // After new, open and import: the status bar and the menu state.
    void AfterOpen(bool ok);

    // The actions of the command table.
    void New();
    void Open();
    void MenuSettings();
    void PageSettings();
    void ColumnSettings();
    void Save();
    void Close();
    void Export();
    void Import();
    void Exit();
    void ImportStandardData();
    void ImportSpecialtyPDF();
    void ExportStandardData();
    void CalculationCheck();
    void ConformityCheck();
    void ToggleNavigation();
    void BrowsePDF();
    void Cascade();
    void Tile();
    void ShowHelp();
    void OpenHomePage();
    void CheckForUpdate();
    void ShowAbout();

    // Fills 招标报表 and 投标报表 from the template folders while a project is open.
    void RebuildReportMenus();
    // A report of the menus for the current sub-project: shown as PDF when
    // ShowReportPDF is set, printed otherwise.
    void RunMenuReport(bool bidSide, const std::string& name);
    // 报表打印: the batch printing window over the open project.
    void PrintReports();
    // The windows a report run of the project window uses.
    std::unique_ptr<TReportWindows> ReportWindowsFor(IChildD& child);

    QMdiArea* mdi_ = nullptr;
    QLabel* panels_[4] = {};
    std::unique_ptr<TProjectDialogs> dialogs_;
    std::unique_ptr<IProjectUi> uiProxy_; // CommandUi or dialogs_
    std::unique_ptr<TProjectLifeCycle> lifeCycle_;
    std::map<QString, QAction*> items_;
    QMdiSubWindow* projectSub_ = nullptr;
    QMenu* tenderReports_ = nullptr;
    QMenu* bidReports_ = nullptr;
    QToolBar* toolbar_ = nullptr;
};

} // namespace kv
