#include "packaging/u_NewProject.h"

#include "packaging/u_TenderFile.h"
#include "core/u_IniFile.h"
#include "core/u_PublicFun.h"

#include <ctime>

namespace kv {

namespace fs = std::filesystem;

TNewBidProject::TNewBidProject(fs::path projectsFolder, fs::path programFolder,
                               std::function<void(const std::string&)> log, IUserPrompt* prompt)
    : projects_(std::move(projectsFolder)), program_(std::move(programFolder)), log_(std::move(log)),
      prompt_(prompt) {}

void TNewBidProject::Log(const std::string& text) const {
    if (!log_)
        return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    log_(std::string(stamp) + " : " + text);
}

bool TNewBidProject::ReadTenderFile(const fs::path& file) {
    state_ = {};
    state_.tenderFile = file;
    const TTenderRead read =
        ReadTenderFileInto(program_, file, BidFolder(), [this](const std::string& text) { Log(text); }, prompt_);
    if (!read.Read())
        return false;
    state_.projectName = read.info.projectName;
    state_.projectCode = read.info.projectCode;
    state_.tenderee = read.info.tenderee;
    state_.projectFileName = read.info.projectFile;
    state_.version = read.info.version;
    state_.projectId = read.info.projectId;
    return true;
}

std::optional<fs::path> TNewBidProject::Confirm(TPrjAttri& attri, IUserPrompt& prompt, bool& accepted) {
    accepted = false;
    if (state_.tenderFile.empty()) {
        prompt.Info("招标文件未导入,请先导入招标文件！", "提示");
        return std::nullopt;
    }
    attri.projectName = state_.projectName;
    attri.tenderProjectId = state_.projectId;
    accepted = true;

    RecordTenderInBusConf(program_, state_.version, state_.projectId, state_.projectName);
    TIniFile version = TIniFile::Load(program_ / "Version.ini");
    version.WriteString("ZBFileInfo", "Version", state_.version);
    version.WriteString("ZBFileInfo", "ProjectID", state_.projectId);
    version.WriteString("ZBFileInfo", "ProjectName", state_.projectName);
    version.Save(program_ / "Version.ini");

    std::error_code ec;
    if (state_.projectFileName.empty())
        return std::nullopt;
    const fs::path project = BidFolder() / fs::path(state_.projectFileName).filename();
    if (!fs::exists(project, ec))
        return std::nullopt;
    return project;
}

} // namespace kv
