#include "shell/project/u_LifeCycle.h"

#include "packaging/u_TenderFile.h"
#include "core/u_Archive.h"
#include "core/u_Codec.h"
#include "core/u_FileUtil.h"
#include "core/u_IniFile.h"
#include "xml/u_SimpleXml.h"

#include <chrono>
#include <charconv>

namespace fs = std::filesystem;

namespace kv {
namespace {

// A project without windows: the workspace itself.
class THeadlessProject : public IProjectHost {
public:
    THeadlessProject(std::unique_ptr<TProjectWorkspace> ws, IUserPrompt& prompt, TSetSettings set)
        : ws_(std::move(ws)), prompt_(prompt), set_(set) {}
    TProjectWorkspace& Workspace() override { return *ws_; }
    bool SaveToWorkspace() override { return ws_->SaveToWorkspace(prompt_, set_); }

private:
    std::unique_ptr<TProjectWorkspace> ws_;
    IUserPrompt& prompt_;
    TSetSettings set_;
};

} // namespace

bool TProjectLifeCycle::OpenHost(std::unique_ptr<TProjectWorkspace> workspace) {
    if (factory_)
        project_ = factory_(std::move(workspace));
    else
        project_ = std::make_unique<THeadlessProject>(std::move(workspace), ui_, settings_.set);
    return project_ != nullptr;
}

TProjectLifeCycle::TProjectLifeCycle(TFolders folders, bool tenderSide, TProgramSettings settings, IProjectUi& ui)
    : folders_(std::move(folders)), tenderSide_(tenderSide), settings_(std::move(settings)), ui_(ui) {}

TProjectLifeCycle::~TProjectLifeCycle() = default;

fs::path TProjectLifeCycle::ProjectFolder() const {
    return folders_.programFolder / (tenderSide_ ? "招标文件" : "投标文件");
}

void TProjectLifeCycle::ResetProjectsFolder() {
    std::error_code ec;
    fs::create_directories(folders_.ProjectsFolder(), ec);
    ClearFolder(folders_.ProjectsFolder());
    fs::create_directories(folders_.WorkFolder(), ec);
}

bool TProjectLifeCycle::New() {
    if (project_)
        return false;
    ResetProjectsFolder();
    TPrjAttri attri;
    if (!tenderSide_) {
        // A bid project starts from the tender file of the trading platform.
        const auto project = ui_.NewBidProject(attri);
        return project && ImportFile(*project);
    }
    if (!ui_.EditAttributes(attri, true))
        return false;
    if (!OpenHost(std::make_unique<TProjectWorkspace>(TWorkPaths::Of(folders_), attri, tenderSide_, true)))
        return false;
    currentFile_ = ProjectFolder() / (SafeFileName(attri.projectName) + ".QX");
    ui_.ShowProjectFile(currentFile_);
    return true;
}

bool TProjectLifeCycle::AskAndCheckPassword(const TPrjAttri& attri) {
    const auto entered = ui_.AskPassword();
    if (!entered)
        return false;
    if (!attri.CheckPassword(*entered)) {
        ui_.Info("请输入正确的密码！", "提示");
        return false;
    }
    return true;
}

bool TProjectLifeCycle::ShowVersion(const TUnpacked& u) {
    if (u.result == TUnpackResult::WrongType) {
        ui_.Info("不能打开此文件，可能是文件版本与制作软件不匹配！", "提示");
        return false;
    }
    if (u.result == TUnpackResult::Failed) {
        ui_.Info("不能打开此文件！" + (u.error.empty() ? std::string() : "\n" + u.error), "提示");
        return false;
    }
    if (u.version != TVersionCheck::Same)
        ui_.ShowVersionMismatch(u.programVersion, u.fileVersion, u.version == TVersionCheck::Compatible);
    return u.result == TUnpackResult::Ok;
}

bool TProjectLifeCycle::OpenUnpacked(const fs::path& file, bool readPassword, bool bidCopy) {
    const fs::path arr = folders_.WorkFolder() / "ATemp.arr";
    std::error_code ec;
    if (!fs::exists(arr, ec))
        return false; // no attributes: nothing to open, nothing to say
    TPrjAttri attri;
    try {
        attri = ReadAttrFile(arr, tenderSide_);
    } catch (const std::exception& e) {
        ui_.Info(std::string("不能打开此文件！\n") + e.what(), "提示");
        return false;
    }
    if (readPassword && !AskAndCheckPassword(attri))
        return false;
    ReadInfoIni(folders_.WorkFolder() / "Info.ini", attri);
    try {
        if (!OpenHost(std::make_unique<TProjectWorkspace>(TWorkPaths::Of(folders_), attri, tenderSide_, false)))
            return false;
    } catch (const std::exception& e) {
        ui_.Info(std::string("不能打开此文件！\n") + e.what(), "提示");
        return false;
    }
    currentFile_ = file;
    if (bidCopy && !tenderSide_)
        KeepBidCopy(file);
    return true;
}

void TProjectLifeCycle::KeepBidCopy(const fs::path& file) {
    std::error_code ec;
    fs::path copy = ProjectFolder() / (file.stem().string() + ".QX");
    if (fs::equivalent(copy, file, ec))
        return;
    fs::create_directories(ProjectFolder(), ec);
    if (fs::exists(copy, ec) && !SameFileContent(copy, file)) {
        // Opening the tender's X.QX must not silently replace the bidder's priced X.QX.
        fs::path other;
        for (int n = 1; other.empty() || fs::exists(other, ec); ++n)
            other = ProjectFolder() / (file.stem().string() + "(" + std::to_string(n) + ").QX");
        const std::string question = "投标文件中已有不同的同名工程文件：" + copy.filename().string() +
                                     "\n是否用打开的工程文件替换它？\n选“否”则保留它，打开的工程文件另存为" +
                                     other.filename().string() + "。";
        if (ui_.YesNo(question, "提示", true) != TPromptButton::Yes)
            copy = other;
    }
    try {
        CopyFileAtomic(file, copy); // the old file or the whole new one
    } catch (const EFileError& e) {
        ui_.Info(e.what(), "提示");
    }
}

bool TProjectLifeCycle::Open() {
    if (project_)
        return false;
    std::error_code ec;
    fs::create_directories(ProjectFolder(), ec);
    const auto chosen = ui_.ChooseFileToOpen(
        ProjectFolder(), tenderSide_ ? "QX文件（*.zbs;*.QX）|*.zbs;*.QX" : "QX文件（*.tbs;*.QX）|*.tbs;*.QX");
    if (!chosen)
        return false;
    ResetProjectsFolder();
    fs::path file = *chosen;
    const std::string ext = LowerAscii(file.extension().string());
    if ((tenderSide_ && ext == ".zbs") || (!tenderSide_ && ext == ".tbs")) {
        // A generated tender or bid file: the project file and the PDF inside.
        const fs::path area = folders_.ProjectsFolder() / (tenderSide_ ? "招标文件" : "投标文件");
        try {
            fs::create_directories(area);
            const fs::path copy = area / file.filename();
            fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
            ClearReadOnly(copy);
            TArchiveReader reader(copy);
            TExtractOptions options;
            options.password = settings_.security.PackPassword;
            reader.ExtractAll(area, options);
            TSimpleXml bus;
            bus.LoadFromFile(area / "BusConf.xml");
            fs::path qx;
            const TXmlNode* files = bus.Root() ? bus.Root()->NodeByName("files") : nullptr;
            for (int i = 0; files && i < files->NodeCount(); ++i) {
                const TXmlNode* f = files->Nodes(i);
                const std::string name = fs::path(f->ReadAttribute("name")).filename().string();
                if (f->ReadAttribute("type") == ".QX")
                    qx = area / name;
                else if (LowerAscii(f->ReadAttribute("type")) == ".pdf")
                    pdfToShow_ = area / name;
            }
            if (qx.empty() || !fs::exists(qx))
                return false;
            file = qx;
        } catch (const std::exception& e) {
            ui_.Info(std::string("不能打开此文件！\n") + e.what(), "提示");
            return false;
        }
    } else if (!tenderSide_ && (ext == ".招标文件" || ext == ".补充文件")) {
        // A tender file of the trading platform in the EDF form: its project
        // file and summary come out through the EDF library.
        const TTenderRead read = ReadTenderFileInto(folders_.programFolder, file, folders_.ProjectsFolder() / "投标文件",
                                                    {}, &ui_, TTenderForms::Edf);
        if (read.stop == TTenderStop::EdfLibrary || read.stop == TTenderStop::EdfOpen)
            return false; // the reader has said so
        if (read.stop == TTenderStop::Copy) {
            ui_.Info(read.error, "提示");
            return false;
        }
        // A file without a summary still opens, without a project name.
        if (read.projectFile.empty()) {
            ui_.Info("不能打开此文件！", "提示");
            return false;
        }
        const TTenderFileInfo& info = read.info;
        RecordTenderInBusConf(folders_.programFolder, info.version, info.projectId, info.projectName);
        file = read.projectFile;
    } else if (ext != ".qx") {
        ui_.Info("不能打开此文件！", "提示");
        return false;
    }
    const TUnpacked u = UnpackProject(file, folders_);
    // A bid file's project file is kept in 投标文件 like an opened one.
    const bool ok = ShowVersion(u) && OpenUnpacked(file, true, ext == ".qx" || ext == ".tbs");
    if (ok && !tenderSide_ && (ext == ".qx" || ext == ".tbs"))
        RecordProjectTender();
    std::error_code ignore;
    ClearFolder(folders_.programFolder / "TempDir");
    fs::remove(folders_.programFolder / "TempDir", ignore);
    if (ok)
        ui_.ShowProjectFile(file);
    return ok;
}

void TProjectLifeCycle::RecordProjectTender() {
    // The tender a bid project was made from travels in its Version.ini; a
    // project without one leaves the recorded tender as it is.
    const TIniFile project = TIniFile::Load(folders_.WorkFolder() / "Version.ini");
    const std::string id = project.ReadString("ZBFileInfo", "ProjectID");
    if (id.empty())
        return;
    const std::string version = project.ReadString("ZBFileInfo", "Version");
    const std::string name = project.ReadString("ZBFileInfo", "ProjectName");
    try {
        RecordTenderInBusConf(folders_.programFolder, version, id, name);
        TIniFile program = TIniFile::Load(folders_.programFolder / "Version.ini");
        program.WriteString("ZBFileInfo", "Version", version);
        program.WriteString("ZBFileInfo", "ProjectID", id);
        program.WriteString("ZBFileInfo", "ProjectName", name);
        program.Save(folders_.programFolder / "Version.ini");
    } catch (const std::exception& e) {
        ui_.Info(e.what(), "提示");
    }
}

bool TProjectLifeCycle::SaveProjectTo(const fs::path& target) {
    const fs::path vip = folders_.ProjectsFolder() / "ATemp.vip";
    if (!project_->SaveToWorkspace())
        return false;
    std::error_code ec;
    if (!fs::exists(vip, ec))
        return false; // packing failed and said so
    return CopyPackedTo(vip, target);
}

bool TProjectLifeCycle::CopyPackedTo(const fs::path& vip, const fs::path& target) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    try {
        CopyFileAtomic(vip, target); // the old file stays when this fails
    } catch (const EFileError& e) {
        fs::remove(vip, ec);
        ui_.Info(e.what(), "提示");
        return false;
    }
    fs::remove(vip, ec);
    return true;
}

bool TProjectLifeCycle::Save() {
    if (!project_)
        return false;
    const auto start = std::chrono::steady_clock::now();
    std::error_code made;
    fs::create_directories(ProjectFolder(), made);
    const auto chosen =
        ui_.ChooseFileToSave(ProjectFolder(), "QX文件(*.QX)|*.QX", SafeFileName(Project()->Attributes().projectName) + ".QX");
    if (!chosen || chosen->filename().string().find_first_not_of(' ') == std::string::npos)
        return false;
    fs::path target = *chosen;
    if (target.extension().empty())
        target += ".QX"; // Open only takes project files by their extension
    if (!SaveProjectTo(target))
        return false;
    currentFile_ = target;
    const double seconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count() / 1000.0;
    char buf[32];
    auto [end, e] = std::to_chars(buf, buf + sizeof buf, seconds);
    ui_.Info("工程保存成功！耗时:" + std::string(buf, e == std::errc() ? end : buf), "提示");
    return true;
}

bool TProjectLifeCycle::Export() {
    if (!project_)
        return false;
    Project()->Attributes().formalFlag.clear();
    const fs::path vip = folders_.ProjectsFolder() / "ATemp.vip";
    if (!project_->SaveToWorkspace())
        return false;
    std::error_code made;
    fs::create_directories(folders_.programFolder / "投标文件", made);
    const auto chosen = ui_.ChooseFileToSave(folders_.programFolder / "投标文件", "*.QX|*.QX",
                                             SafeFileName(Project()->Attributes().projectName) + ".QX");
    std::error_code ec;
    if (!chosen || !fs::exists(vip, ec))
        return false;
    fs::path target = *chosen;
    if (target.extension().empty())
        target += ".QX";
    if (fs::exists(target, ec) && ui_.YesNo("文件已存在，要覆盖吗？", "提示", true) != TPromptButton::Yes)
        return false;
    if (!CopyPackedTo(vip, target))
        return false;
    ui_.Info("导出标书成功！", "提示");
    return true;
}

bool TProjectLifeCycle::Import() {
    if (project_) {
        ui_.Info("请关闭当前工程后，再导入标书", "提示");
        return false;
    }
    std::error_code made;
    fs::create_directories(folders_.programFolder / "投标文件", made);
    const auto chosen = ui_.ChooseFileToOpen(folders_.programFolder / "投标文件", "(*.QX)|*.QX");
    if (!chosen)
        return false;
    return ImportFile(*chosen);
}

bool TProjectLifeCycle::ImportFile(const fs::path& file) {
    if (project_)
        return false;
    try {
        std::error_code ec;
        fs::create_directories(folders_.WorkFolder(), ec);
        // Files left by an earlier project (after a failed open) would be
        // packed into this one.
        ClearFolder(folders_.WorkFolder());
        TArchiveReader reader(file);
        reader.ExtractAll(folders_.WorkFolder(), TExtractOptions{});
    } catch (const std::exception& e) {
        ui_.Info(std::string("不能打开此文件！\n") + e.what(), "提示");
        return false;
    }
    TUnpacked u = CheckUnpacked(folders_);
    if (!ShowVersion(u))
        return false;
    if (!OpenUnpacked(file, true, false))
        return false;
    ui_.ShowProjectFile(file);
    return true;
}

bool TProjectLifeCycle::OpenForDevelopment(const fs::path& file) {
    if (project_)
        return false;
    ResetProjectsFolder();
    const TUnpacked u = UnpackProject(file, folders_);
    if (!ShowVersion(u) || !OpenUnpacked(file, false, false))
        return false;
    ui_.ShowProjectFile(file);
    return true;
}

bool TProjectLifeCycle::Close() {
    if (!project_)
        return true;
    const std::string caption = Project()->Attributes().projectName;
    const TPromptButton answer = ui_.YesNoCancel("是否保存 [" + caption + "] 工程？", "提示");
    if (answer == TPromptButton::Cancel)
        return false;
    if (answer == TPromptButton::Yes) {
        const fs::path target = ProjectFolder() / (SafeFileName(Project()->Attributes().projectName) + ".QX");
        try {
            if (!SaveProjectTo(target))
                return false;
        } catch (const std::exception& e) {
            // The project stays open: nothing is lost.
            ui_.Info(e.what(), "提示");
            return false;
        }
        currentFile_ = target;
        ui_.Info("工程保存成功！", "提示");
    }
    project_.reset();
    ClearFolder(folders_.ProjectsFolder());
    std::error_code ec;
    ClearFolder(folders_.programFolder / "TempDir");
    fs::remove(folders_.programFolder / "TempDir", ec);
    currentFile_.clear();
    pdfToShow_.clear();
    return true;
}

} // namespace kv
