#pragma once
// The project commands of the main window without windows: New, Open,
// Save, Export, Import and Close. Everything they ask a person goes through
// IProjectUi, which the program implements with dialogs and tests and the
// command-line tool with answers given in advance.

#include "shell/project/u_ProjectFile.h"
#include "shell/project/u_Workspace.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kv {

class IProjectUi : public IUserPrompt {
public:
    // File dialogs; nothing when cancelled. `filter` is the dialog's filter text.
    virtual std::optional<std::filesystem::path> ChooseFileToOpen(const std::filesystem::path& folder,
                                                                  const std::string& filter) = 0;
    virtual std::optional<std::filesystem::path> ChooseFileToSave(const std::filesystem::path& folder,
                                                                  const std::string& filter,
                                                                  const std::string& proposedName) = 0;
    // The password prompt ("请输入密码："); nothing when cancelled.
    virtual std::optional<std::string> AskPassword() = 0;
    // The attributes dialog in "new" or "edit" mode; false when cancelled.
    virtual bool EditAttributes(TPrjAttri& attri, bool newMode) = 0;
    // The version-mismatch dialog.
    virtual void ShowVersionMismatch(const TVersionInfo& program, const TVersionInfo& file, bool compatible) = 0;
    // The project file shown in the status bar.
    virtual void ShowProjectFile(const std::filesystem::path& file) = 0;
    // The bid edition's 新建: the new-bid window over a tender file. The
    // project file inside when it was closed with 确定 and the file is
    // there; `attri` then holds the tender's project name and id.
    virtual std::optional<std::filesystem::path> NewBidProject(TPrjAttri& attri) = 0;
};

// The open project as the commands see it: the project window in the
// program, the bare workspace without windows.
class IProjectHost {
public:
    virtual ~IProjectHost() = default;
    virtual TProjectWorkspace& Workspace() = 0;
    // Writes everything into the work folder and packs it into ATemp.vip;
    // false when required information is missing.
    virtual bool SaveToWorkspace() = 0;
    // The standard interface commands; a host without them does nothing.
    virtual bool ImportStandardData() { return false; }
    virtual bool ExportStandardData() { return false; }
    // The sub-project the host shows; -1 for none.
    virtual int CurrentSubProject() const { return -1; }
};

// Opens the host for a workspace; null refuses (the host said why).
using TProjectHostFactory = std::function<std::unique_ptr<IProjectHost>(std::unique_ptr<TProjectWorkspace>)>;

class TProjectLifeCycle {
public:
    TProjectLifeCycle(TFolders folders, bool tenderSide, TProgramSettings settings, IProjectUi& ui);
    // Without a factory projects open without windows.
    void SetHostFactory(TProjectHostFactory factory) { factory_ = std::move(factory); }
    ~TProjectLifeCycle();

    bool New();
    bool Open();
    bool Save();
    bool Export();
    bool Import();
    // Asks whether to save (Yes saves to the edition's folder under the
    // project name); false when the user cancels and the project stays open.
    bool Close();
    // Imports a given project file without the file dialog (the bid
    // edition's pending project at start).
    bool ImportFile(const std::filesystem::path& file);
    // Developers' opening of a project file without its password prompt.
    bool OpenForDevelopment(const std::filesystem::path& file);

    TProjectWorkspace* Project() { return project_ ? &project_->Workspace() : nullptr; }
    IProjectHost* Host() { return project_.get(); }
    const std::filesystem::path& CurrentFile() const { return currentFile_; }
    // The PDF of the tender or bid file that Open unpacked (for 浏览PDF).
    const std::filesystem::path& PdfToShow() const { return pdfToShow_; }
    // Generation makes the PDF that 浏览PDF shows from then on.
    void SetPdfToShow(const std::filesystem::path& pdf) { pdfToShow_ = pdf; }
    // The edition's folder of project files (招标文件 or 投标文件).
    std::filesystem::path ProjectFolder() const;

private:
    bool OpenUnpacked(const std::filesystem::path& file, bool readPassword, bool bidCopy);
    bool AskAndCheckPassword(const TPrjAttri& attri);
    bool ShowVersion(const TUnpacked& u);
    bool SaveProjectTo(const std::filesystem::path& target);
    // Copies the packed project over the target; says why and keeps the old
    // target when it cannot be written.
    bool CopyPackedTo(const std::filesystem::path& vip, const std::filesystem::path& target);
    // The bid edition keeps a copy of an opened project file in 投标文件;
    // a different file of that name is replaced only when the user says so.
    void KeepBidCopy(const std::filesystem::path& file);
    void ResetProjectsFolder();
    // Bid edition: the tender of an opened bid project (its Version.ini
    // [ZBFileInfo]) into BusConf.xml and Version.ini of the program folder.
    void RecordProjectTender();
    bool OpenHost(std::unique_ptr<TProjectWorkspace> workspace);

    TFolders folders_;
    bool tenderSide_;
    TProgramSettings settings_;
    IProjectUi& ui_;
    TProjectHostFactory factory_;
    std::unique_ptr<IProjectHost> project_;
    std::filesystem::path currentFile_;
    std::filesystem::path pdfToShow_;
};

} // namespace kv

namespace kv {

// Answers given in advance (tests and the command-line tool).
class TScriptedProjectUi : public TScriptedPromptFor<IProjectUi> {
public:
    std::optional<std::filesystem::path> openFile, saveFile;
    std::optional<std::string> password;
    std::optional<TAttrInput> attributes; // the dialog's fields; nothing cancels it
    std::vector<std::string> versionDialogs; // "compatible" / "incompatible"
    std::filesystem::path shownFile;
    std::optional<std::filesystem::path> newBidProject; // what the new-bid window hands over

    std::optional<std::filesystem::path> ChooseFileToOpen(const std::filesystem::path&, const std::string&) override {
        return openFile;
    }
    std::optional<std::filesystem::path> ChooseFileToSave(const std::filesystem::path&, const std::string&,
                                                          const std::string&) override {
        return saveFile;
    }
    std::optional<std::string> AskPassword() override { return password; }
    bool EditAttributes(TPrjAttri& attri, bool) override {
        if (!attributes || !CheckAttrInput(*attributes).message.empty())
            return false;
        ApplyAttrInput(*attributes, attri);
        return true;
    }
    void ShowVersionMismatch(const TVersionInfo&, const TVersionInfo&, bool compatible) override {
        versionDialogs.push_back(compatible ? "compatible" : "incompatible");
    }
    void ShowProjectFile(const std::filesystem::path& file) override { shownFile = file; }
    std::optional<std::filesystem::path> NewBidProject(TPrjAttri&) override { return newBidProject; }
};

} // namespace kv
