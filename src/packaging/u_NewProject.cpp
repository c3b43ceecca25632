#include "packaging/u_NewProject.h"

#include "packaging/u_OvraPacker.h"
#include "packaging/u_TenderFile.h"
#include "shell/u_FileUtil.h"
#include "shell/u_IniFile.h"
#include "shell/u_PublicFun.h"
#include "xml/u_SimpleXml.h"

#include <chrono>
#include <ctime>

namespace kv {

namespace fs = std::filesystem;

TNewBidProject::TNewBidProject(fs::path projectsFolder, fs::path programFolder,
                               std::function<void(const std::string&)> log)
    : projects_(std::move(projectsFolder)), program_(std::move(programFolder)), log_(std::move(log)) {}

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
    if (!UnZip(copy, folder)) {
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

bool TNewBidProject::ReadEdf(const fs::path& /*file*/) {
    // The older EDF form needs the EDF library; without it a file that is
    // not a packed tender file cannot be read.
    Log("正在解密招标文件...");
    Log("无效招标文件");
    return false;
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

    std::error_code ec;
    if (!fs::exists(program_ / "BusConf.xml", ec))
        WriteBusConfTemplate(program_);
    TSimpleXml bus;
    bus.LoadFromFile(program_ / "BusConf.xml");
    if (TXmlNode* root = bus.Root()) {
        root->WriteAttribute("prjversion", state_.version);
        root->WriteAttribute("prjid", state_.projectId);
        root->WriteAttribute("prjname", state_.projectName);
        root->WriteAttribute("prjjjgf",
                             TIniFile::Load(program_ / "Config.ini").ReadString("Other", "prjjjgf"));
        bus.SaveToFile(program_ / "BusConf.xml");
    }
    TIniFile version = TIniFile::Load(program_ / "Version.ini");
    version.WriteString("ZBFileInfo", "Version", state_.version);
    version.WriteString("ZBFileInfo", "ProjectID", state_.projectId);
    version.WriteString("ZBFileInfo", "ProjectName", state_.projectName);
    version.Save(program_ / "Version.ini");

    if (state_.projectFileName.empty())
        return std::nullopt;
    const fs::path project = BidFolder() / fs::path(state_.projectFileName).filename();
    if (!fs::exists(project, ec))
        return std::nullopt;
    return project;
}

} // namespace kv
