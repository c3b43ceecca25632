#include "cli/kv_cli.h"
#include "cli/kv_cli_generate.h"
#include "cli/kv_cli_hosts.h"

#include "packaging/u_CDBurner.h"
#include "packaging/u_GenerateFile.h"
#include "platform/ProgramPath.h"
#include "shell/project/u_LifeCycle.h"
#include "core/u_FileUtil.h"
#include "core/u_IniFile.h"
#include "core/u_PublicFun.h"
#include "shell/u_start.h"
#ifdef KVBD_HAVE_REPORTS
#include "reports/u_BatchPrint.h"

#include <QGuiApplication>
#endif

#include <chrono>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace kv::cli {
namespace {

// The life cycle's questions answered in advance; every message printed
// when it is said.
class TPrintingProjectUi : public TScriptedProjectUi {
public:
    TPrintingProjectUi(std::ostream& out, bool yes) : out_(out), yes_(yes) {}
    void Info(const std::string& text, const std::string& caption) override {
        TScriptedProjectUi::Info(text, caption);
        out_ << text << "\n";
    }
    void Warning(const std::string& text, const std::string& caption) override {
        TScriptedProjectUi::Warning(text, caption);
        out_ << text << "\n";
    }
    TPromptButton YesNo(const std::string& text, const std::string& caption, bool noByDefault) override {
        TScriptedProjectUi::YesNo(text, caption, noByDefault);
        out_ << text << (yes_ ? " 是\n" : " 否\n");
        return yes_ ? TPromptButton::Yes : TPromptButton::No;
    }

private:
    std::ostream& out_;
    bool yes_;
};


// 生成标书 over a project opened without windows.
class TCliGenerateHost : public IGenerateHost {
public:
    TCliGenerateHost(TProjectLifeCycle& lc, IUserPrompt& prompt, const TFolders& folders, bool tender,
                     TProgramSettings settings, fs::path out)
        : lc_(lc), prompt_(prompt), folders_(folders), tender_(tender), settings_(std::move(settings)),
          out_(std::move(out)) {}
    IUserPrompt& Prompt() override { return prompt_; }
    std::optional<fs::path> ChooseFileToSave(const fs::path& folder, const std::string&,
                                             const std::string& proposedName) override {
        return out_.empty() ? folder / proposedName : out_;
    }
    bool CheckRequiredInfo() override { return Ws().CheckRequiredInfo(prompt_); }
    std::string GetProjectName() override { return Ws().GetProjectName(); }
    void SaveGrids() override { Ws().SaveFiles(); }
    bool SaveToWorkspace() override { return lc_.Host()->SaveToWorkspace(); }
    bool AssemblePdf(const fs::path& target) override {
#ifdef KVBD_HAVE_REPORTS
        NeedGuiApplication();
        THeadlessReportHost host(prompt_, folders_.programFolder, Ws());
        TBatchProject p;
        p.host = &host;
        p.project = &Ws().ProjectData();
        p.subProjects = &Ws().SubProjects();
        p.tenderSide = tender_;
        p.projectName = Ws().GetProjectName();
        p.programFolder = folders_.programFolder;
        p.projectsFolder = folders_.ProjectsFolder();
        p.workFolder = Ws().Paths().work;
        p.scratchFolder = folders_.scratchFolder / "generate";
        p.set = settings_.set;
        TBatchPrint batch(p);
        TSilentProgress progress;
        return batch.Assemble(target, prompt_, progress);
#else
        (void)target;
        prompt_.Info("此版本不能生成报表PDF。", "提示");
        return false;
#endif
    }

private:
    TProjectWorkspace& Ws() { return *lc_.Project(); }
    TProjectLifeCycle& lc_;
    IUserPrompt& prompt_;
    const TFolders& folders_;
    bool tender_;
    TProgramSettings settings_;
    fs::path out_;
};

} // namespace

int GenerateCommand(const std::vector<std::string>& positional, const std::map<std::string, std::string>& options,
                    const TFolders& folders, std::ostream& out) {
    if (positional.size() != 2)
        throw std::invalid_argument("generate needs one project file");
    const fs::path file = U8Path(positional[1]);
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        throw std::runtime_error("no such file: " + positional[1]);
    folders.EnsureFolders();
    const TSecuritySettings security = TSecuritySettings::FromIni(TIniFile::Load(folders.programFolder / "Config.ini"));
    const TStartup edition = LoadEditionSettings(folders.programFolder, security, "kvbd");
    const bool tender = edition.setInfo.TenderSide;
    const TProgramSettings settings = TProgramSettings::Load(folders.programFolder);

    TPrintingProjectUi ui(out, !OptionOf(options, "yes").empty());
    ui.openFile = fs::absolute(file);
    ui.password = OptionOf(options, "password");
    TProjectLifeCycle lc(folders, tender, settings, ui);
    if (!lc.Open() || !lc.Project())
        throw std::runtime_error("不能打开工程文件：" + file.string());

    const std::string target = OptionOf(options, "out");
    TCliGenerateHost host(lc, static_cast<IProjectUi&>(ui), folders, tender, settings, target.empty() ? fs::path() : fs::absolute(U8Path(target)));
    TGenerateFile generate(folders, tender, settings, *lc.Project(), host);
    const TGenerateOutcome outcome = generate.Run();
    if (!outcome.attempted)
        return 1;
    out << "project file: " << outcome.projectFile.string() << "\n";
    if (!outcome.generated) {
        out << "not generated" << (outcome.failure.empty() ? "" : "：" + outcome.failure) << "\n";
        return 1;
    }
    out << "pdf: " << outcome.pdf.string() << "\n";
    out << "generated " << outcome.generationFile.string() << "\n";
    return 0;
}

int BurnCommand(const std::vector<std::string>& positional, const std::map<std::string, std::string>& options,
                std::ostream& out) {
    if (positional.size() != 2)
        throw std::invalid_argument("burn needs one file");
    const fs::path file = U8Path(positional[1]);
    const std::string drive = OptionOf(options, "drive");
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        throw std::runtime_error("no such file: " + positional[1]);
    if (drive.empty())
        throw std::invalid_argument("burn needs --drive");
    std::string volume = OptionOf(options, "volume");
    if (volume.empty())
        volume = file.stem().string();

    TCDBurner burner;
    if (!burner.Initialized())
        throw std::runtime_error("刻录机初始化失败！");
    if (!burner.Grab(drive))
        throw std::runtime_error(burner.LastError());
    if (!burner.WaitReady(5000))
        throw std::runtime_error("请插入光盘！");
    TDiscState disc;
    if (!burner.ReadDisc(disc) || disc.full || !disc.present)
        throw std::runtime_error("刻录不成功：光盘不能追加文件");
    // The disc takes a folder: the file alone in a staging folder.
    const fs::path staging = platform::UserTempFolder() / ("burn-" + NewGuidString());
    struct TRemove {
        fs::path folder;
        ~TRemove() {
            std::error_code ignore;
            fs::remove_all(folder, ignore);
        }
    } cleanUp{staging};
    fs::create_directories(staging);
    fs::copy_file(file, staging / file.filename());
    int files = 0;
    if (!burner.StartWrite(staging, volume, files))
        throw std::runtime_error("无法写入文件！" + burner.LastError());
    out << "写入光盘名称:" << volume << "\n";
    bool failed = false;
    for (;;) {
        const TBurnCounters c = burner.Counters();
        for (const auto& m : burner.Messages())
            if (m.severity != "DEBUG") {
                out << "刻录进度>>>" << m.text << "\n";
                failed = failed || m.severity == "SORRY" || m.severity == "FAILURE" || m.severity == "FATAL";
            }
        if (!c.writing)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (failed || !burner.WroteWell())
        throw std::runtime_error("无法写入文件！");
    burner.Eject();
    out << "刻录完成.....\n" << "burnt " << file.string() << " to " << drive << "\n";
    return 0;
}

} // namespace kv::cli
