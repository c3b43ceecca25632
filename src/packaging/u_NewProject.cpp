#include "packaging/u_NewProject.h"

#include "packaging/u_BaseZbFile.h"
#include "packaging/u_OvraPacker.h"
#include "packaging/u_TenderFile.h"
#include "core/u_FileUtil.h"
#include "core/u_IniFile.h"
#include "core/u_PublicFun.h"
#include "xml/u_SimpleXml.h"

#include <chrono>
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
    const fs::path folder = BidFolder();
    std::error_code ec;
    RemoveFolderTree(folder);
    fs::create_directories(folder, ec);
    const fs::path copy = folder / file.filename();
    if (const std::string shortage = TenderFileSpaceShortage(file, folder); !shortage.empty()) {
        Log(shortage);
        return false;
    }
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        Log("无法复制招标文件：" + ec.message());
        return false;
    }

    Log("正在验证招标文件...");
    TOvraPackerHelper packer;
    if (!packer.Verify(copy))
        return ReadEdf(file);
    Log("正在解密招标文件...");
    if (!packer.Extract(copy)) {
        Log("解密招标文件失败");
        return false;
    }
    Log("正在解压文件...");
    std::string unzipError;
    if (!UnZip(copy, folder, {}, &unzipError)) {
        if (!unzipError.empty())
            Log(unzipError);
        Log("文件解压失败");
        return false;
    }
    const fs::path config = folder / "Configuration.xml";
    if (!fs::exists(config, ec))
        return true;
    try {
        const TTenderFileInfo info = ReadConfiguration(config);
        state_.projectName = info.projectName;
        state_.projectCode = info.projectCode;
        state_.tenderee = info.tenderee;
        state_.projectFileName = info.projectFile;
        state_.version = info.version;
        state_.projectId = info.projectId;
        Log("招标文件解析完成");
    } catch (const std::exception& e) {
        Log(e.what());
        Log("招标文件解析失败");
        return false;
    }
    return true;
}

bool TNewBidProject::ReadEdf(const fs::path& file) {
    Log("正在解密招标文件...");
    TEdfTender edf;
    const TEdfOpen opened = ReadEdfTenderFile(program_, file, BidFolder(), edf);
    if (opened != TEdfOpen::Read && prompt_)
        prompt_->Info(opened == TEdfOpen::NoLibrary ? "error" : "打开EDF文件出错！", "提示");
    if (opened != TEdfOpen::Read || !edf.hasSummary) {
        Log("无效招标文件");
        return false;
    }
    state_.projectFileName = edf.projectFile.filename().string();
    state_.version = edf.version;
    state_.projectId = edf.projectId;
    state_.projectName = edf.summary.projectName;
    state_.projectCode = edf.summary.projectCode;
    state_.tenderee = edf.summary.tenderee;
    Log("招标文件解析完成");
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
