#include "packaging/u_GenerateFile.h"

#include "core/u_Codec.h"

#include "checks/u_CheckManager.h"
#include "core/u_Archive.h"
#include "core/u_FileUtil.h"
#include "core/u_IniFile.h"
#include "core/u_PublicFun.h"
#include "xml/u_SimpleXml.h"

namespace fs = std::filesystem;

namespace kv {
namespace {

bool Exists(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

void FillFileEntry(TXmlNode& entry, const fs::path& file, const std::string& type, const std::string& description) {
    entry.WriteAttribute("name", file.filename().string());
    entry.WriteAttribute("location", "");
    entry.WriteAttribute("type", type);
    entry.WriteAttribute("description", description);
}

// Entry `index` of `files`, made when the file has fewer.
TXmlNode& FileEntry(TXmlNode& files, int index) {
    int seen = -1;
    for (int i = 0; i < files.NodeCount(); ++i)
        if (files.Nodes(i)->Kind() == TXmlNodeKind::Element && files.Nodes(i)->Name() == "file" && ++seen == index)
            return *files.Nodes(i);
    TXmlNode* made = nullptr;
    while (seen < index) {
        made = files.NodeNew("file");
        ++seen;
    }
    return *made;
}

int FileEntryCount(const TXmlNode& files) {
    int n = 0;
    for (int i = 0; i < files.NodeCount(); ++i)
        n += files.Nodes(i)->Kind() == TXmlNodeKind::Element && files.Nodes(i)->Name() == "file";
    return n;
}

} // namespace

bool IGenerateHost::Pack(const std::vector<fs::path>& files, const fs::path& target, const std::string& password) {
    try {
        PackFiles(files, target, password);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void PackFiles(const std::vector<fs::path>& files, const fs::path& target, const std::string& password) {
    TArchiveWriter writer(target);
    TAddOptions options;
    options.password = password;
    for (const auto& f : files)
        writer.AddFile(f, f.filename().string(), options);
    writer.Commit();
}

std::optional<TPrjInfoConf> ReadPrjInfoConf(const fs::path& file) {
    if (!Exists(file))
        return std::nullopt;
    TSimpleXml doc;
    try {
        doc.LoadFromFile(file);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    TPrjInfoConf conf;
    const TXmlNode* info = doc.Root() ? doc.Root()->NodeByName("projectinfo") : nullptr;
    for (auto [side, map] : {std::pair{"zbinfo", &conf.zbinfo}, std::pair{"tbinfo", &conf.tbinfo}}) {
        const TXmlNode* list = info ? info->NodeByName(side) : nullptr;
        for (int i = 0; list && i < list->NodeCount(); ++i) {
            const TXmlNode* item = list->Nodes(i);
            if (item->Kind() != TXmlNodeKind::Element)
                continue;
            const std::string source = item->ReadAttribute("source");
            if (!source.empty())
                map->emplace(source, item->ReadAttribute("token")); // the first mapping of a key wins
        }
    }
    return conf;
}

TGenerateFile::TGenerateFile(TFolders folders, bool tenderSide, TProgramSettings settings, TProjectWorkspace& ws,
                             IGenerateHost& host)
    : folders_(std::move(folders)), tenderSide_(tenderSide), settings_(std::move(settings)), ws_(ws), host_(host) {}

fs::path TGenerateFile::Folder() const {
    return folders_.programFolder / (tenderSide_ ? "招标文件" : "投标文件");
}

std::string TGenerateFile::Filter() const {
    const std::string ext = tenderSide_ ? "zbs" : "tbs";
    return ext + "文件(*." + ext + ")|*." + ext;
}

std::string TGenerateFile::ProposedName() {
    std::string name = host_.GetProjectName();
    if (name.empty())
        name = ws_.Attributes().projectName;
    return SafeFileName(name) + "." + (tenderSide_ ? "zbs" : "tbs");
}

bool TGenerateFile::Gate() {
    IUserPrompt& prompt = host_.Prompt();
    const TSetSettings& set = settings_.set;
    const fs::path& projects = folders_.ProjectsFolder();
    if (set.BZSM) {
        if (tenderSide_ && !Exists(projects / "招标说明.pdf")) {
            prompt.Info("请导入招标说明再生成标书！", "提示");
            return false;
        }
        if (!tenderSide_ && !Exists(projects / "投标说明.pdf")) {
            prompt.Info("请导入投标说明再生成标书！", "提示");
            return false;
        }
    }
    if (set.TBHFL && !tenderSide_ && !Exists(projects / "投标函附录.pdf")) {
        prompt.Info("请导入投标函附录再生成标书！", "提示");
        return false;
    }
    if (set.MustFix) {
        host_.SaveGrids();
        TCheckManger manager;
        TCheckManger::TRun run;
        run.tenderSide = tenderSide_;
        run.projectInfo = &ws_.ProjectData().JBXX;
        run.subProjects = &ws_.SubProjects();
        run.programFolder = folders_.programFolder;
        run.workFolder = ws_.Paths().work;
        if (!CheckBeforeGenerate(manager, run, set.NeedZBImportSXX, prompt))
            return false;
    }
    return true;
}

TGenerateOutcome TGenerateFile::Run() {
    TGenerateOutcome out;
    if (!host_.CheckRequiredInfo() || !Gate())
        return out;
    std::error_code ec;
    fs::create_directories(Folder(), ec);
    const auto chosen = host_.ChooseFileToSave(Folder(), Filter(), ProposedName());
    if (!chosen || chosen->filename().empty())
        return out;
    out.attempted = true;
    const std::string ext = tenderSide_ ? ".zbs" : ".tbs";
    out.projectFile = fs::path(*chosen).replace_extension(".QX");
    out.generationFile = fs::path(out.projectFile).replace_extension(ext);

    TPrjAttri& attri = ws_.Attributes();
    const std::string tag = tenderSide_ ? out.projectFile.stem().string() : NewGuidString();
    attri.fileTag = tag;
    if (tenderSide_ && attri.guid.empty())
        attri.guid = NewGuidString();
    attri.formalFlag = "True";

    bool ok = false;
    try {
        const fs::path vip = folders_.ProjectsFolder() / "ATemp.vip";
        fs::remove(vip, ec);
        if (!host_.SaveToWorkspace()) {
            out.failure = "工程保存失败";
        } else if (!Exists(vip)) {
            out.failure = "工程压缩失败";
        } else {
            CopyFileAtomic(vip, out.projectFile);
            fs::remove(vip, ec);
            // One name for the rendered PDF and the one BusConf.xml lists;
            // file names differ by letter case here.
            const fs::path pdf = folders_.ProjectsFolder() / out.projectFile.stem().concat(".pdf");
            fs::remove(pdf, ec);
            if (!host_.AssemblePdf(pdf)) {
                out.failure = "报表PDF生成失败";
            } else {
                out.pdf = pdf;
                ok = BuildBusConfAndPack(out.projectFile, out.generationFile, out.failure);
            }
        }
    } catch (const std::exception& e) {
        out.failure = e.what();
        ok = false;
    }
    if (ok) {
        out.generated = true;
        host_.Prompt().Info("生成标书成功！", "提示");
    } else {
        attri.fileTag = tenderSide_ ? tag + "[临时文件]" : "[非正式投标文件]" + tag;
        WriteLogTo(folders_.programFolder / "Log.txt", "生成标书失败：" + out.generationFile.string() +
                                                           (out.failure.empty() ? "" : "：" + out.failure));
    }
    host_.ShowProjectFile(out.projectFile);
    attri.formalFlag.clear();
    return out;
}

bool TGenerateFile::BuildBusConfAndPack(const fs::path& projectFile, const fs::path& generationFile,
                                        std::string& failure) {
    const auto conf = ReadPrjInfoConf(folders_.programFolder / "PrjInfoConf.xml");
    if (!conf) {
        failure = "PrjInfoConf.xml 不存在或无法读取";
        return false;
    }
    const fs::path busFile = folders_.programFolder / "BusConf.xml";
    if (!Exists(busFile))
        WriteBusConfTemplate(folders_.programFolder);
    const TPrjAttri& attri = ws_.Attributes();
    std::vector<fs::path> pack;
    TSimpleXml bus;
    try {
        bus.LoadFromFile(busFile);
        TXmlNode* root = bus.Root();
        if (!root) {
            failure = "BusConf.xml 没有根元素";
            return false;
        }
        if (tenderSide_)
            root->WriteAttribute("prjname", attri.projectName);
        root->WriteAttribute("companyname", attri.owner);
        root->WriteAttribute("prjjjgf",
                             TIniFile::Load(folders_.programFolder / "Config.ini").ReadString("Other", "prjjjgf"));
        TXmlNode* files = root->NodeByName("files");
        if (!files)
            files = root->NodeNew("files");

        if (!Exists(projectFile)) {
            failure = "工程文件不存在：" + projectFile.string();
            return false;
        }
        FillFileEntry(FileEntry(*files, 0), projectFile, ".QX", "");
        pack.push_back(projectFile);

        const fs::path pdf = folders_.ProjectsFolder() / fs::path(generationFile.stem()).concat(".pdf");
        if (!Exists(pdf)) {
            failure = "PDF文件不存在：" + pdf.string();
            return false;
        }
        FillFileEntry(FileEntry(*files, 1), pdf, ".pdf", "");
        pack.push_back(pdf);

        if (tenderSide_) {
            const fs::path xml = folders_.ProjectsFolder() / (SafeFileName(attri.projectName) + ".xml");
            const fs::path source = ws_.Paths().work / "ZB.xml";
            if (!Exists(source)) {
                failure = "招标标准接口数据不存在：" + source.string();
                return false;
            }
            CopyFileAtomic(source, xml);
            pack.push_back(xml);
            TXmlNode* entry = nullptr;
            for (int i = 0; i < files->NodeCount() && !entry; ++i) {
                TXmlNode* f = files->Nodes(i);
                if (f->Kind() == TXmlNodeKind::Element && f->Name() == "file" &&
                    EqualsNoCase(f->ReadAttribute("type"), ".xml"))
                    entry = f;
            }
            if (!entry) {
                const int before = FileEntryCount(*files);
                entry = files->NodeNew("file");
                files->WriteAttribute("count", std::to_string(before + 1));
            }
            FillFileEntry(*entry, xml, ".xml", "招标标准接口数据");
        }

        for (int i = root->NodeCount() - 1; i >= 0; --i)
            if (root->Nodes(i)->Kind() == TXmlNodeKind::Element && EqualsNoCase(root->Nodes(i)->Name(), "projectinfo")) {
                root->NodeDelete(i);
                break;
            }
        TXmlNode* side = root->NodeNew("projectinfo")->NodeNew(tenderSide_ ? "zbinfo" : "tbinfo");
        const auto& map = tenderSide_ ? conf->zbinfo : conf->tbinfo;
        const TJBXXDataList& jbxx = ws_.ProjectData().JBXX;
        for (int i = 0; i < jbxx.Count(); ++i) {
            const auto& r = jbxx.Items(i)->R();
            const std::string source = r.Variable.Get();
            const std::string lock = std::to_string(r.FlagLock);
            const bool reported = tenderSide_ ? (lock == "0" || lock == "1") : lock == "2";
            if (source.empty() || !reported)
                continue;
            const auto token = map.find(source);
            if (token == map.end())
                continue;
            TXmlNode* node = side->NodeNew("node");
            node->WriteAttribute("token", token->second);
            node->WriteAttribute("value", r.Content.Get());
        }
        bus.SaveToFile(busFile);
    } catch (const std::exception& e) {
        failure = std::string("BusConf.xml：") + e.what();
        return false;
    }
    pack.push_back(busFile);
    if (!host_.Pack(pack, generationFile, settings_.security.PackPassword)) {
        host_.Prompt().Info("压缩失败！", "提示");
        failure = "压缩失败";
        return false;
    }
    return true;
}

} // namespace kv
