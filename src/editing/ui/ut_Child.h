#pragma once
// The project window: the navigation tree of the project's parts, the page
// control with the grids of every table, and the notes. All sub-projects
// share the grids; only the current one's views are loaded into them.

#include "checks/u_CheckCore.h"
#include "editing/uKVDataControl.h"
#include "shell/project/u_LifeCycle.h"
#include "shell/project/u_Workspace.h"
#include "core/u_IniFile.h"
#include "shell/ui/u_SettingsHost.h"

#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QTabWidget;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QComboBox;
class QPushButton;
class QMenu;

namespace kv {

struct TExchangeContext;
class TGridView;
class TNotesEditor;
class TPDFControl;

// What the project window asks a person.
class IChildPrompt : public IUserPrompt {
public:
    // The sub-project name prompt ("请输入单项工程名称"); nothing when cancelled.
    virtual std::optional<std::string> AskSubProjectName(const std::string& proposed) = 0;
    // The password prompt; nothing when cancelled.
    virtual std::optional<std::string> AskPassword() = 0;
    // An existing file to import ("label|patterns" filter); nothing when cancelled.
    virtual std::optional<std::filesystem::path> ChooseImportFile(const std::string& defaultExtension,
                                                                  const std::string& filter) = 0;
    // A folder ("请选择要导出的目录"); nothing when cancelled.
    virtual std::optional<std::filesystem::path> ChooseFolder(const std::string& caption) = 0;
    virtual IProgressWindow& Progress() = 0;
    // The project attributes window in edit mode; false when cancelled.
    virtual bool EditAttributes(TPrjAttri& attri) = 0;
    // A template file of the page's extension in `folder`: to save into
    // (any name) or to open (an existing file); nothing when cancelled.
    virtual std::optional<std::filesystem::path> ChooseTemplateFile(bool save, const std::filesystem::path& folder,
                                                                    const std::string& extension) {
        (void)save, (void)folder, (void)extension;
        return std::nullopt;
    }
    // A file for the notes' commands ("label|patterns" filter): an existing
    // one to open, or any to save into; nothing when cancelled.
    virtual std::optional<std::filesystem::path> ChooseFile(bool save, const std::string& title,
                                                            const std::string& filter);
};

// Answers given in advance (tests and benchmarks).
class TScriptedChildPrompt : public TScriptedPromptFor<IChildPrompt> {
public:
    std::optional<std::string> name, password;
    std::optional<std::filesystem::path> importFile, folder;
    TSilentProgress progress;
    std::optional<std::string> AskSubProjectName(const std::string&) override { return name; }
    std::optional<std::string> AskPassword() override { return password; }
    std::optional<std::filesystem::path> ChooseImportFile(const std::string&, const std::string&) override {
        return importFile;
    }
    std::optional<std::filesystem::path> ChooseFolder(const std::string&) override { return folder; }
    IProgressWindow& Progress() override { return progress; }
    // What the attributes window does with the attributes; cancelled when unset.
    std::function<bool(TPrjAttri&)> editAttributes;
    bool EditAttributes(TPrjAttri& attri) override { return editAttributes && editAttributes(attri); }
    std::optional<std::filesystem::path> templateFile;
    std::optional<std::filesystem::path> ChooseTemplateFile(bool, const std::filesystem::path&,
                                                            const std::string&) override {
        return templateFile;
    }
    // What every ChooseFile answers; the titles it was asked with, in order.
    std::optional<std::filesystem::path> chosenFile;
    std::vector<std::string> fileTitles;
    std::optional<std::filesystem::path> ChooseFile(bool, const std::string& title, const std::string&) override {
        fileTitles.push_back(title);
        return chosenFile;
    }
};

// The operations the main window calls on the project window.
class IChildD {
public:
    virtual ~IChildD() = default;
    virtual void SaveGrids(bool withFiles) = 0;
    virtual void LoadGrids() = 0;
    virtual std::string GetBidNotes(bool asText) = 0;
    virtual std::string GetTenderNotes(bool asText) = 0;
    virtual std::string GetTaxRegion() = 0;
    virtual std::string GetProjectCategory() = 0;
    virtual std::string GetProjectNature() = 0;
    virtual std::string GetBidderName() = 0;
    virtual std::string GetProjectName() = 0;
    virtual bool CheckRequiredInfo() = 0;
    virtual int LocateRow(int subProject, const std::string& tableCode, int row) = 0;
    virtual void MarkMainItemJZ(const std::string& uid, bool flag) = 0;
    virtual void MarkMainItemJD(const std::string& uid, bool flag) = 0;
    virtual void MarkMainItemJS(const std::string& uid, bool flag) = 0;
    virtual void MarkMainItemCS(const std::string& uid, bool flag) = 0;
    virtual void MarkEvaluatedMaterial(const std::string& uid, bool flag) = 0;
    // 导入其他专业组价明细 of the main window.
    virtual bool ImportSpecialtyPDF() { return false; }
};

// The project window is also the host of the checks: it saves and reloads
// its grids around a run and gives the rate page's choices.
class TfrmChild : public QWidget, public IChildD, public IProjectHost, public ICheckHost, public ISettingsHost {
    Q_OBJECT
public:
    // Opens the window over the project in `workspace` with Config.ini and
    // GridColumns.ini of the program folder: the program's way (its life
    // cycle's host factory). Null, after saying "列配置文件不存在,无法打开....",
    // when GridColumns.ini is missing.
    static std::unique_ptr<TfrmChild> OpenProjectWindow(std::unique_ptr<TProjectWorkspace> workspace,
                                                        bool tenderSide, const TProgramSettings& settings,
                                                        IChildPrompt& prompt, QWidget* parent = nullptr);

    // Opens the window over the project in `workspace` (the window takes it).
    TfrmChild(std::unique_ptr<TProjectWorkspace> workspace, bool tenderSide, const TProgramSettings& settings,
              const TIniFile& config, const TIniFile& gridColumns, IChildPrompt& prompt, QWidget* parent = nullptr);
    ~TfrmChild() override;

    // IChildD
    void SaveGrids(bool withFiles) override;
    void LoadGrids() override;
    std::string GetBidNotes(bool asText) override;
    std::string GetTenderNotes(bool asText) override;
    std::string GetTaxRegion() override;
    std::string GetProjectCategory() override;
    std::string GetProjectNature() override;
    std::string GetBidderName() override;
    std::string GetProjectName() override;
    bool CheckRequiredInfo() override;
    int LocateRow(int subProject, const std::string& tableCode, int row) override;
    void MarkMainItemJZ(const std::string& uid, bool flag) override;
    void MarkMainItemJD(const std::string& uid, bool flag) override;
    void MarkMainItemJS(const std::string& uid, bool flag) override;
    void MarkMainItemCS(const std::string& uid, bool flag) override;
    void MarkEvaluatedMaterial(const std::string& uid, bool flag) override;
    // Bid side: a PDF attachment of the other-specialty items, copied into
    // the work folder.
    bool ImportSpecialtyPDF() override;
    // The two buttons of the other-specialty grid's 内容 cell: show the row's
    // PDF, and delete it with its row after asking.
    bool ViewAttachment(int row);
    bool DeleteAttachment(int row);
    // 导入 and 清除 of the PDF notes pages (0 招标说明, 1 投标说明, 2 投标函附录).
    bool ImportPdfNote(int page);
    void ClearPdfNote(int page);
    // The rich-text notes 招标说明 and 投标说明.
    TNotesEditor* TenderNotes() const { return tenderNotes_; }
    TNotesEditor* BidNotes() const { return bidNotes_; }
    // Shows an attachment in the PDF reader window (replaced in tests).
    std::function<bool(const std::filesystem::path&)> ShowPdfWindow;

    // Writes everything into the work folder and packs it into ATemp.vip.
    bool SaveToWorkspace() override;

    // Sub-project commands of the tree's menu.
    bool NewSubProject();
    bool DeleteSubProject(int index);
    bool RenameSubProject(int index);
    // 导入标准接口数据 into the current sub-project and 导出标准接口数据 of
    // every sub-project (the tree's menu and the main window's buttons).
    bool ImportStandardData() override;
    bool ExportStandardData() override;
    // The navigation tree's node menu (miImportSIData, miExportSIData, ...).
    QMenu* NodeMenu() const { return nodeMenu_; }
    // Focuses the node (a right click on it) and shows and enables the
    // node menu's entries for its kind and the side.
    void PrepareNodeMenu(QTreeWidgetItem* node);
    // 项目属性: the attributes window; true when they were changed.
    bool EditProjectAttributes();
    // The maintenance prompt (Alt+Up): toggles maintenance mode when the
    // password matches.
    void AskMaintenance();

    // 插页设置 and 列设置 (ut_ChildSettings.cpp).
    QTabWidget* PageControl() const override;
    void ReapplyPageSettings() override;
    bool EditFocusedGridColumns() override;
    // Reads GridColumns.ini again and applies it to one grid, reloading the
    // grids around it.
    void ReapplyGridColumns(const QString& gridName);

    int CurrentSubProject() const override { return current_; }
    TProjectWorkspace& Workspace() override { return *ws_; }
    QTreeWidget* Tree() const { return tree_; }
    TGridModel* Grid(const QString& name) const;
    TGridView* GridView(const QString& name) const;
    // The view of a grid in the current sub-project (project level for JBXX).
    TDataControl* ViewOfGrid(const QString& name) const;
    TGridView* LastFocusedGrid() const { return lastGrid_; }
    // The embedded viewers of the notes pages 招标说明, 投标说明, 投标函附录.
    TPDFControl* PdfViewer(int i) const { return pdfViewers_.at(static_cast<std::size_t>(i)).get(); }
    // Focuses the tree node of a sub-project (and so makes it current).
    void SelectSubProject(int index);
    // Brings the page or inner page of that name to the front.
    void ShowPage(const QString& name);
    // The rate choices' items from 费率设置.ini and the rates of every row;
    // `withChosen` then sets the choices from the work folder's FLSZ.ini.
    // Nothing without the file.
    void FillRateChoices(bool withChosen);
    // 导出/导入 of a page's grid as a template file in 模板数据\ ("JBXX",
    // "FL", "GCHZ", "QTXM", "LXXM", "FDJ").
    bool ExportTemplate(const QString& grid, const std::string& extension);
    bool ImportTemplate(const QString& grid, const std::string& extension);
    // The templates of 模板数据\ that a new project (with the basic
    // information) or a new sub-project starts from, each when present.
    void LoadNewProjectTemplates(bool withBasicInfo);

signals:
    // Replaces message 0x500: (0,2) maintenance on, (1,0)/(1,1) maintenance
    // off, by side. Closing is the life cycle's Close; the main window shows
    // the closed state itself.
    void ProjectStateChanged(int what, int side);
    // Replaces message 0x600: 1 other-specialty node, 2 sub-project node, 0 other.
    void NodeKindChanged(int kind);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TSubViews;
    void BuildPages();
    void BuildTree();
    void ApplyLayout();
    void ApplyReadOnlyStates();
    TSubViews& ViewsOf(int index);
    void BindViews(TSubViews& v);
    void MakeCurrent(int index);
    void OnNodeChanged(QTreeWidgetItem* now, QTreeWidgetItem* before);
    QWidget* AddGridPage(QTabWidget* tabs, const QString& pageName, const QString& caption, const QString& grid,
                         bool withNorms, const QString& normPrefix);
    QWidget* RowButtons(const QString& pageName, const QString& grid);
    void MarkMainItem(const QString& grid, const std::string& uid, bool flag);
    void PageButtonsFromConfig();
    void BuildNodeMenu();
    // The sub-project of the focused node when it is a sub-project node; -1 otherwise.
    int FocusedSubProjectNode() const;
    TExchangeContext ExchangeContext();
    void OnRateChoiceChanged(QComboBox* box);
    void OnBasicInfoCellChanged(int row, int column);
    void StartFromTemplatesAndRates();
    TNotesEditor* MakeNotesEditor();
    void AddPdfNotePages(QTabWidget* inner);
    std::filesystem::path PdfNoteFile(int page) const;
    int ShownPdfNotePage() const;
    void OnPdfNotePageShown();
    void ShowPdfNotesFirstTime(bool tenderNotes);
    void InstallAttachmentButtons();
    std::optional<std::filesystem::path> AttachmentFile(int row) const;

    std::unique_ptr<TProjectWorkspace> ws_;
    bool tenderSide_;
    TProgramSettings settings_;
    TIniFile config_;
    TIniFile gridColumns_;
    IChildPrompt& prompt_;
    int current_ = -1;
    std::map<QString, std::unique_ptr<TGridModel>> grids_;
    std::map<QString, TGridView*> gridViews_;
    std::map<int, std::unique_ptr<TSubViews>> subViews_;
    std::unique_ptr<TJBXXDataControl> projectJbxx_;
    std::unique_ptr<TQTZYXMDataControl> qtzyxm_;
    QTreeWidget* tree_ = nullptr;
    QTabWidget* pages_ = nullptr;
    TNotesEditor* tenderNotes_ = nullptr;
    TNotesEditor* bidNotes_ = nullptr;
    // Whether the tender's and the bidder's PDF notes are still to be shown
    // for the first time.
    bool tenderPdfFirst_ = true, bidPdfFirst_ = true;
    QComboBox* rateNature_ = nullptr;
    QComboBox* rateClass_ = nullptr;
    QComboBox* rateArea_ = nullptr;
    TGridView* lastGrid_ = nullptr;
    std::vector<QPushButton*> buttons_;
    std::vector<std::unique_ptr<TPDFControl>> pdfViewers_;
    QMenu* nodeMenu_ = nullptr;
    bool switching_ = false;
    TIniFile rates_; // 费率设置.ini, once the choices are filled from it
    bool ratesLoaded_ = false;
};

} // namespace kv
