#pragma once
// Starting a bid project from the trading platform's tender file, without
// windows: the file is copied to 投标文件, verified and unpacked (packed
// form) or read through the EDF library, and what it says is shown; 确定
// records the tender's identity for the bid file and hands over the
// project file inside.

#include "shell/project/u_PrjAttri.h"
#include "core/u_Prompt.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kv {

struct TNewBidState {
    std::filesystem::path tenderFile; // as chosen
    std::string projectName, projectCode, tenderee;
    std::string projectFileName; // the project file inside, in 投标文件
    std::string version, projectId;
};

class TNewBidProject {
public:
    // `log` receives each line of the window's memo ("<date time> : <text>").
    TNewBidProject(std::filesystem::path projectsFolder, std::filesystem::path programFolder,
                   std::function<void(const std::string&)> log, IUserPrompt* prompt = nullptr);

    // Reads a tender file (".招标文件" or ".补充文件"); false when it stopped,
    // which the log says. A second file replaces everything of the first.
    bool ReadTenderFile(const std::filesystem::path& file);

    // 确定: the project name and tender id go into `attri`, BusConf.xml and
    // Version.ini [ZBFileInfo] of the program folder are written. Nothing
    // (after "招标文件未导入,请先导入招标文件！") without a tender file. The
    // result is the project file to import, when it is there.
    std::optional<std::filesystem::path> Confirm(TPrjAttri& attri, IUserPrompt& prompt, bool& accepted);

    const TNewBidState& State() const { return state_; }
    std::filesystem::path BidFolder() const { return projects_ / "投标文件"; }

private:
    void Log(const std::string& text) const;

    std::filesystem::path projects_, program_;
    std::function<void(const std::string&)> log_;
    IUserPrompt* prompt_;
    TNewBidState state_;
};

} // namespace kv
