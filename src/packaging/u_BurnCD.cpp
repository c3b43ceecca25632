#include "packaging/u_BurnCD.h"

#include "checks/u_CheckManager.h"
#include "shell/project/u_PrjAttri.h"
#include "core/u_Archive.h"
#include "core/u_FileUtil.h"
#include "core/u_IniFile.h"
#include "xml/u_SimpleXml.h"

namespace fs = std::filesystem;

namespace kv {
namespace {

bool Contains(const std::string& text, const std::string& part) {
    return !part.empty() && text.find(part) != std::string::npos;
}

// The file tag of the project file packed in a bid file; empty when the
// file is no bid file of ours.
std::string PackedFileTag(const fs::path& file, const std::string& password, const fs::path& scratch) {
    try {
        TArchiveReader reader(file);
        TSimpleXml bus;
        bus.LoadFromString(reader.ReadEntry("BusConf.xml", password));
        const TXmlNode* files = bus.Root() ? bus.Root()->NodeByName("files") : nullptr;
        std::string qx;
        for (int i = 0; files && i < files->NodeCount() && qx.empty(); ++i)
            if (files->Nodes(i)->ReadAttribute("type") == ".QX")
                qx = fs::path(files->Nodes(i)->ReadAttribute("name")).filename().string();
        if (qx.empty())
            return {};
        std::error_code ec;
        fs::create_directories(scratch, ec);
        const fs::path copy = scratch / "burn-check.QX";
        TExtractOptions options;
        options.password = password;
        reader.ExtractEntry(qx, copy, options);
        std::string tag;
        {
            TArchiveReader project(copy);
            tag = ParseAttrFile(project.ReadEntry("ATemp.arr"), false).fileTag;
        }
        fs::remove(copy, ec);
        return tag;
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

std::vector<std::string> ImageDrivesOf(const fs::path& programFolder) {
    const std::string image = TIniFile::Load(programFolder / "Config.ini").ReadString("CD", "ImageFile");
    if (image.empty())
        return {};
    return {"stdio:" + image};
}

bool IsProjectFile(const fs::path& file, const std::string& fileTag, bool tenderSide, const std::string& packPassword,
                   const fs::path& scratch) {
    const std::string name = file.filename().string();
    if (Contains(name, "[招标文件]") || Contains(name, fileTag))
        return true;
    return !tenderSide && !fileTag.empty() &&
           PackedFileTag(file, packPassword, scratch) == fileTag;
}

TBurnCD::TBurnCD(TBurnSetup setup, TCDBurner& burner, IUserPrompt& prompt)
    : s_(std::move(setup)), burner_(burner), prompt_(prompt) {}

void TBurnCD::Log(const std::string& text) {
    if (onLog)
        onLog(text);
}

void TBurnCD::Progress(int position, int maximum) {
    if (onProgress)
        onProgress(position, maximum);
}

fs::path TBurnCD::StagingFolder() const {
    return s_.folders.ProjectsFolder() / "CDFiles";
}

fs::path TBurnCD::FileFolder() const {
    return s_.folders.programFolder / (s_.tenderSide ? "招标文件" : "投标文件");
}

bool TBurnCD::RunChecks(int kind, int& findings) {
    findings = 0;
    TProjectWorkspace& ws = *s_.workspace;
    TCheckManger manager;
    TCheckManger::TRun run;
    run.kind = kind;
    run.tenderSide = s_.tenderSide;
    run.projectInfo = &ws.ProjectData().JBXX;
    run.subProjects = &ws.SubProjects();
    run.programFolder = s_.folders.programFolder;
    run.workFolder = ws.Paths().work;
    const TCheckProgress progress = [this](int position, int maximum, const std::string&) {
        Progress(position, maximum);
    };
    // The whole project, then every sub-project, as the check window runs them.
    try {
        for (int index = -1; index < static_cast<int>(ws.SubProjects().size()); ++index) {
            run.subProjectIndex = index;
            manager.Results().clear();
            if (!manager.RunCheck(run, prompt_, progress))
                return false;
            findings += static_cast<int>(manager.Results().size());
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool TBurnCD::InitDrives() {
    drivesRead_ = true;
    drives_ = burner_.Initialized() ? burner_.ScanDrives() : std::vector<TBurnDrive>{};
    if (burner_.Initialized())
        for (const auto& address : s_.extraDrives)
            drives_.push_back({address, "映像文件 " + address.substr(address.find(':') + 1)});
    selected_ = drives_.empty() ? -1 : 0;
    return !drives_.empty();
}

void TBurnCD::Show() {
    if (!drivesRead_)
        InitDrives();

    Log("开始错误检查.....");
    int findings = 0;
    if (RunChecks(1, findings)) {
        Log(findings == 0 ? "规范性检查没有发现错误....." : "发现规范性错误，请注意修正.....");
    } else {
        Log("检查异常，刻录终止.....");
        blocked_ = true;
    }
    if (!s_.tenderSide) {
        if (!RunChecks(0, findings)) {
            Log("检查异常，刻录终止.....");
            blocked_ = true;
        } else if (findings == 0) {
            Log("计算性检查没有发现错误.....");
        } else {
            Log("发现计算性性错误，请修正后再进行刻录.....");
            blocked_ = true;
        }
    }
    Progress(100, 100);
    burnEnabled_ = true;
}

void TBurnCD::SelectDrive(int index) {
    if (index < 0 || index >= static_cast<int>(drives_.size()))
        return;
    selected_ = index;
    burnEnabled_ = true;
}

bool TBurnCD::AddFile(const fs::path& file) {
    const fs::path staging = StagingFolder();
    std::error_code ec;
    fs::remove_all(staging, ec);
    fs::create_directories(staging, ec);
    const std::string tag = s_.workspace ? s_.workspace->Attributes().fileTag : std::string();
    const std::string shown = "添加文件:【" + file.string() + "】";
    if (IsProjectFile(file, tag, s_.tenderSide, s_.packPassword, s_.folders.scratchFolder)) {
        try {
            CopyFileAtomic(file, staging / file.filename());
            Log(shown + "   成功....");
            return true;
        } catch (const std::exception&) {
        }
    }
    Log(shown + "   失败....");
    Log("请确认该文件是否为标书文件，然后重新选择....");
    return false;
}

std::string TBurnCD::VolumeName() const {
    if (!s_.workspace)
        return {};
    const TPrjAttri& a = s_.workspace->Attributes();
    return s_.tenderSide ? a.projectName : s_.bidderName + a.fileTag;
}

bool TBurnCD::Burn() {
    if (selected_ < 0) {
        Log(">>> 请选择刻录机！");
        prompt_.Warning("请选择刻录机！", "提示");
        return false;
    }
    if (!burner_.Grab(drives_[static_cast<std::size_t>(selected_)].address) || !burner_.WaitReady(5000)) {
        Log(">>> 请插入光盘！");
        prompt_.Warning("请插入光盘！", "提示");
        return false;
    }
    TDiscState disc;
    const bool read = burner_.ReadDisc(disc);
    if (!read)
        Log("获取光盘信息错误！");
    if (!read || disc.full || !disc.present) {
        prompt_.Warning("刻录不成功：光盘不能追加文件", "警告");
        return false;
    }
    Progress(0, 100);
    addEnabled_ = exitEnabled_ = false;
    Log("开始刻录.....");
    Log("正在进行刻录基本设置.....");
    const int speed = burner_.MaxWriteSpeed(); // kB/s; an image file has none
    Log("设定写入速度为：" + (speed > 0 ? std::to_string(speed) + " kB/s" : std::string("最大")));
    const std::string volume = VolumeName();
    Log("写入光盘名称:" + volume);
    Log("正在添加文件.....");
    Progress(25, 100);
    int files = 0;
    if (!burner_.StartWrite(StagingFolder(), volume, files)) {
        addEnabled_ = exitEnabled_ = true;
        if (files == 0) {
            Log("未发现刻录文件");
            return false;
        }
        WriteFailed(burner_.LastError());
        return false;
    }
    Progress(30, 100);
    writing_ = true;
    return true;
}

void TBurnCD::WriteFailed(const std::string& text) {
    if (!text.empty())
        Log("刻录进度>>>" + text);
    if (!writeError_) {
        writeError_ = true;
        prompt_.Info("无法写入文件！", "提示");
        exitCaption_ = "关闭";
    }
}

bool TBurnCD::Poll() {
    if (!writing_)
        return false;
    const TBurnCounters c = burner_.Counters();
    if (c.sectors > 0)
        Progress(static_cast<int>(c.sector), static_cast<int>(c.sectors));
    for (const auto& m : burner_.Messages()) {
        if (m.severity == "DEBUG" || m.severity == "ALL")
            continue;
        const bool error = m.severity == "SORRY" || m.severity == "FAILURE" || m.severity == "FATAL" ||
                           m.severity == "ABORT" || m.severity == "MISHAP" || m.severity == "FAIL";
        if (error)
            WriteFailed(m.text);
        else
            Log("刻录进度>>>" + m.text);
    }
    if (c.closing && !closingLogged_) {
        closingLogged_ = true;
        Log("寻找磁道！");
    }
    if (c.writing)
        return true;
    if (!burner_.WroteWell())
        WriteFailed({});
    WriteDone();
    return false;
}

void TBurnCD::WriteDone() {
    writing_ = false;
    Progress(100, 100);
    if (!writeError_) {
        exitCaption_ = "完成！";
        finished_ = true;
    }
    burner_.Eject();
    std::error_code ec;
    fs::remove_all(StagingFolder(), ec);
    fs::create_directories(StagingFolder(), ec);
    addEnabled_ = exitEnabled_ = true;
    Log("刻录完成.....");
}

} // namespace kv
