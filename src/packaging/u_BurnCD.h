#pragma once
// 刻录 without the window: the checks when the window shows, the choice of
// the file to burn (staged in 我的工程/CDFiles), and the burn with its log
// texts, progress and write errors. The window shows what this says and
// reads the burner's counters on a timer through Poll().

#include "checks/u_CheckCore.h"
#include "packaging/u_CDBurner.h"
#include "shell/project/u_Workspace.h"
#include "core/u_Global.h"
#include "core/u_Prompt.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kv {

struct TBurnSetup {
    TFolders folders;
    bool tenderSide = false;
    TProjectWorkspace* workspace = nullptr;
    std::string bidderName;        // the project window's GetBidderName
    std::string packPassword = "hv4739";
    // Addresses offered after the machine's drives (Config.ini [CD] ImageFile
    // as "stdio:<file>": burning to an image file).
    std::vector<std::string> extraDrives;
};

// Config.ini [CD] ImageFile of the program folder as a drive address, or
// nothing when not set.
std::vector<std::string> ImageDrivesOf(const std::filesystem::path& programFolder);

// Whether `file` is a tender or bid file of this project: its name carries
// "[招标文件]" or the file tag; on the bid side also when the project file
// packed inside carries the tag (the bid file is named after the project,
// its tag is a GUID).
bool IsProjectFile(const std::filesystem::path& file, const std::string& fileTag, bool tenderSide,
                   const std::string& packPassword, const std::filesystem::path& scratch);

class TBurnCD {
public:
    TBurnCD(TBurnSetup setup, TCDBurner& burner, IUserPrompt& prompt);

    // The memo's lines and the progress bar.
    std::function<void(const std::string&)> onLog;
    std::function<void(int position, int maximum)> onProgress;

    // The drive list: the machine's drives, then the extra addresses. False
    // when there is none to offer (the burner could not be set up, or the
    // machine has no drive).
    bool InitDrives();
    // When the window shows: the drive list (the first selected), the
    // conformity checks and on the bid side the calculation checks. A check
    // run that fails, or calculation findings, block burning.
    void Show();
    const std::vector<TBurnDrive>& Drives() const { return drives_; }
    int SelectedDrive() const { return selected_; }
    void SelectDrive(int index);

    std::filesystem::path StagingFolder() const;
    std::filesystem::path FileFolder() const; // where 添加文件 opens
    // 添加文件 with the chosen file: the staging folder is emptied first; the
    // file goes in only when it belongs to the project.
    bool AddFile(const std::filesystem::path& file);

    // 刻录: true when writing started; Poll() then runs on a timer.
    bool Burn();
    // Reads the burner's counters and messages; at the end of the write the
    // write-done steps. True while writing.
    bool Poll();

    std::string VolumeName() const;
    bool Blocked() const { return blocked_; }
    bool BurnEnabled() const { return burnEnabled_ && !blocked_; }
    bool AddEnabled() const { return addEnabled_; }
    bool ExitEnabled() const { return exitEnabled_; }
    const std::string& ExitCaption() const { return exitCaption_; }
    bool Writing() const { return writing_; }
    bool WriteError() const { return writeError_; }
    // The write ended without error: the window closes with OK.
    bool Finished() const { return finished_; }

private:
    void Log(const std::string& text);
    void Progress(int position, int maximum);
    // The checks of one kind over the project and each sub-project; false
    // when a run failed. `findings` counts what they found.
    bool RunChecks(int kind, int& findings);
    void WriteDone();
    void WriteFailed(const std::string& text);

    TBurnSetup s_;
    TCDBurner& burner_;
    IUserPrompt& prompt_;
    std::vector<TBurnDrive> drives_;
    int selected_ = -1;
    bool blocked_ = false;
    bool burnEnabled_ = false;
    bool addEnabled_ = true;
    bool exitEnabled_ = true;
    std::string exitCaption_ = "退出";
    bool writing_ = false;
    bool writeError_ = false;
    bool finished_ = false;
    bool closingLogged_ = false;
    bool drivesRead_ = false;
};

} // namespace kv
