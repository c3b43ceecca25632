#include "shell/project/u_Workspace.h"

#include "shell/project/u_ProjectFile.h"
#include "core/u_Codec.h"
#include "core/u_FileUtil.h"
#include "core/u_IniFile.h"
#include "core/u_PublicFun.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace kv {
namespace {

std::string ReadIfPresent(const fs::path& file) {
    std::error_code ec;
    return fs::is_regular_file(file, ec) ? ReadFileBytes(file) : std::string();
}

std::string Trimmed(const std::string& s) {
    return std::string(TrimBlanks(s));
}

} // namespace

TProjectWorkspace::TProjectWorkspace(const TWorkPaths& paths, TPrjAttri attributes, bool tenderSide,
                                     bool newProject)
    : paths_(paths), attri_(std::move(attributes)), tenderSide_(tenderSide), newProject_(newProject) {
    const fs::path work = paths_.work;
    std::error_code ec;
    fs::create_directories(work, ec);
    xml_ = std::make_unique<TKVXmlDataBase>(work / "ATemp.xml");
    const bool hadBasicInfo = xml_->LoadAll();

    int index = 0;
    std::vector<fs::path> used;
    for (const auto& s : xml_->ReadSubProjects()) {
        auto sub = std::make_unique<TSPrjData>(work, index++, s.sprjfilename, s.sprjname, s.qdguid, s.sprjguid);
        // Two sub-projects in one file, or a container over one of the
        // project's own files, would overwrite each other.
        const std::string file = sub->FileName.filename().string();
        if (std::find(used.begin(), used.end(), sub->FileName) != used.end() || file == "ATemp.xml" ||
            file == "ATemp.arr" || file == "Info.ini" || file == "FLSZ.ini" || file == "Version.ini")
            throw EStoreError("单项工程文件名无效：" + s.sprjfilename);
        used.push_back(sub->FileName);
        subProjects_.push_back(std::move(sub));
    }
    if (subProjects_.empty()) {
        // A project from before sub-projects: its single container becomes
        // the first sub-project.
        const std::string guid = NewGuidString();
        if (fs::exists(work / "ATemp.dat", ec) && !fs::exists(work / (guid + ".dat"), ec))
            fs::copy_file(work / "ATemp.dat", work / (guid + ".dat"), ec);
        subProjects_.push_back(std::make_unique<TSPrjData>(work, 0, "", attri_.projectName, NewGuidString(), guid));
    }
    if (!hadBasicInfo && !subProjects_.empty())
        xml_->JBXX.Assign(subProjects_.front()->DataBase->JBXX);

    if (newProject && tenderSide_)
        for (int i = 0; i < xml_->JBXX.Count(); ++i)
            if (xml_->JBXX.Items(i)->R().Name.Get().find("工程名称") != std::string::npos)
                xml_->JBXX.Items(i)->R().Content.Set(attri_.projectName);

    tenderNotes = ReadIfPresent(work / "ATemp.zb");
    bidNotes = ReadIfPresent(work / "ATemp.tb");
    const TIniFile flsz = TIniFile::Load(work / "FLSZ.ini");
    rateNature = flsz.ReadString("费率设置", "工程性质");
    rateClass = flsz.ReadString("费率设置", "工程类别");
    rateArea = flsz.ReadString("费率设置", "施工地区");
}

TSPrjData& TProjectWorkspace::AddSubProject(const std::string& name) {
    const int index = static_cast<int>(subProjects_.size());
    subProjects_.push_back(
        std::make_unique<TSPrjData>(paths_.work, index, "", name, NewGuidString(), NewGuidString()));
    return *subProjects_.back();
}

void TProjectWorkspace::RemoveSubProject(int index) {
    if (index < 0 || index >= static_cast<int>(subProjects_.size()))
        return;
    subProjects_.erase(subProjects_.begin() + index);
    for (std::size_t i = 0; i < subProjects_.size(); ++i)
        subProjects_[i]->Index = static_cast<int>(i);
}

std::string TProjectWorkspace::GetProjectName() const {
    std::string name;
    for (int i = 0; i < xml_->JBXX.Count(); ++i) {
        const auto& r = xml_->JBXX.Items(i)->R();
        if (r.Name.Get().find("工程名称") != std::string::npos)
            name = r.Content.Get();
    }
    return name;
}

bool TProjectWorkspace::CheckRequiredInfo(IUserPrompt& prompt) const {
    const char* side = tenderSide_ ? "招标" : "投标";
    for (int i = 0; i < xml_->JBXX.Count(); ++i) {
        const auto& r = xml_->JBXX.Items(i)->R();
        if (r.Required.Get() == side && Trimmed(r.Content.Get()).empty()) {
            prompt.Info("必须填写[" + r.Name.Get() + "]！", "提示");
            return false;
        }
    }
    return true;
}

bool TProjectWorkspace::SaveToWorkspace(IUserPrompt& prompt, const TSetSettings& set, bool pack) {
    if (!CheckRequiredInfo(prompt))
        return false;
    SaveFiles();
    if (pack) {
        // ATemp.vip is there afterwards only when this packing made it: the
        // callers copy it to the project file when it is there.
        const fs::path vip = paths_.projects / "ATemp.vip";
        std::error_code ec;
        fs::remove(vip, ec);
        if (!PackProject(paths_.work, vip, tenderSide_, set)) {
            fs::remove(vip, ec);
            prompt.Info("压缩文件失败", "提示");
        }
    }
    return true;
}

void TProjectWorkspace::SaveFiles() {
    const fs::path work = paths_.work;
    const fs::path projects = paths_.projects;
    std::error_code ec;
    fs::create_directories(work, ec);

    xml_->SaveAll();
    for (auto& s : subProjects_)
        s->DataBase->SaveAll();

    // An empty name in the grid does not wipe the project's name.
    const std::string name = GetProjectName();
    if (!name.empty())
        attri_.projectName = name;
    std::vector<TSubProjectRef> list;
    for (const auto& s : subProjects_)
        list.push_back({s->SprjGuid, s->QdGuid, s->Name, s->FileName.lexically_relative(work).string()});
    xml_->WriteSubProjects(list);

    WriteFileAtomic(work / "ATemp.zb", tenderNotes);
    WriteFileAtomic(work / "ATemp.tb", bidNotes);
    TIniFile flsz = TIniFile::Load(work / "FLSZ.ini");
    flsz.WriteString("费率设置", "工程性质", rateNature);
    flsz.WriteString("费率设置", "工程类别", rateClass);
    flsz.WriteString("费率设置", "施工地区", rateArea);
    flsz.Save(work / "FLSZ.ini");

    if (!tenderSide_)
        attri_.machineInfo = ComposeMachineInfo(attri_.carriedItem);
    WriteAttrFile(work / "ATemp.arr", attri_);
    WriteInfoIni(work / "Info.ini", attri_);

    std::vector<const char*> pdfs = {"招标说明.pdf"};
    if (!tenderSide_) {
        pdfs.push_back("投标说明.pdf");
        pdfs.push_back("投标函附录.pdf");
    }
    for (const char* pdf : pdfs)
        if (fs::exists(projects / pdf, ec))
            fs::copy_file(projects / pdf, work / pdf, fs::copy_options::overwrite_existing, ec);
    if (fs::exists(paths_.program / "Version.ini", ec))
        fs::copy_file(paths_.program / "Version.ini", work / "Version.ini",
                      fs::copy_options::overwrite_existing, ec);
}

} // namespace kv
