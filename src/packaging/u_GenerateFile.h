#pragma once
// 生成标书: the open project becomes the file handed to the trading platform,
// a tender file (.zbs) in the tender edition, a bid file (.tbs) in the bid
// edition. The project file, the one bookmarked PDF of the side's reports,
// the tender's interface data (tender edition) and BusConf.xml are packed
// into one password-protected archive. No windows here: the program gives
// its dialogs, project window and report assembly through IGenerateHost.

#include "shell/project/u_Workspace.h"
#include "core/u_Global.h"
#include "core/u_Prompt.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kv {

class IGenerateHost {
public:
    virtual ~IGenerateHost() = default;
    virtual IUserPrompt& Prompt() = 0;
    // The save-file dialog; nothing when cancelled.
    virtual std::optional<std::filesystem::path> ChooseFileToSave(const std::filesystem::path& folder,
                                                                  const std::string& filter,
                                                                  const std::string& proposedName) = 0;
    // The project window's own checks and name.
    virtual bool CheckRequiredInfo() = 0;
    virtual std::string GetProjectName() = 0;
    // Writes what the grids hold into the work folder, so that the checks
    // of the gate read the project as the user sees it.
    virtual void SaveGrids() {}
    // Saves the project into the work folder and packs it into ATemp.vip.
    virtual bool SaveToWorkspace() = 0;
    // The side's reports as one bookmarked PDF; false after saying why.
    virtual bool AssemblePdf(const std::filesystem::path& target) = 0;
    // Zips the files under their names into `target` with the password;
    // false when the archive could not be written. By default without a
    // window (PackFiles).
    virtual bool Pack(const std::vector<std::filesystem::path>& files, const std::filesystem::path& target,
                      const std::string& password);
    // The status bar's project file.
    virtual void ShowProjectFile(const std::filesystem::path&) {}
};

struct TGenerateOutcome {
    bool attempted = false; // the command got past the save dialog: GeneratedCount grows
    bool generated = false; // "生成标书成功！" was said
    std::filesystem::path projectFile;    // the .QX beside the generation file
    std::filesystem::path generationFile; // the .zbs or .tbs
    std::filesystem::path pdf;            // the assembled PDF, when it was made (浏览PDF)
    std::string failure;                  // why a step failed (also written to Log.txt)
};

// PrjInfoConf.xml: per side, the basic-information reference key (引用号)
// and the token the platform expects its value under.
struct TPrjInfoConf {
    std::map<std::string, std::string> zbinfo, tbinfo; // source -> token
};
// Nothing when the file is missing or no XML.
std::optional<TPrjInfoConf> ReadPrjInfoConf(const std::filesystem::path& file);

// Zips the files under their names into `target`. The archive is written
// under a temporary name and renamed over `target` when complete, so a
// failure leaves the old file or none. Throws on failure.
void PackFiles(const std::vector<std::filesystem::path>& files, const std::filesystem::path& target,
               const std::string& password);

class TGenerateFile {
public:
    TGenerateFile(TFolders folders, bool tenderSide, TProgramSettings settings, TProjectWorkspace& ws,
                  IGenerateHost& host);

    // The whole command, from the required information to the status bar.
    TGenerateOutcome Run();

    // The file name the save dialog proposes and its filter.
    std::string ProposedName();
    std::string Filter() const;
    std::filesystem::path Folder() const;

    // BusConf.xml of the program folder for this generation, and the pack of
    // the project file, the PDF, (tender) the interface data and BusConf.xml
    // into `generationFile`. False when any of it failed (`failure` says why).
    bool BuildBusConfAndPack(const std::filesystem::path& projectFile, const std::filesystem::path& generationFile,
                             std::string& failure);

private:
    bool Gate();
    TFolders folders_;
    bool tenderSide_;
    TProgramSettings settings_;
    TProjectWorkspace& ws_;
    IGenerateHost& host_;
};

} // namespace kv
