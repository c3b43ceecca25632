#pragma once
// The open project in the work folder, without windows: its project-level
// tables, its sub-projects, its notes and rate choices, and the writing of
// all of it back into the work folder and into ATemp.vip.

#include "shell/project/u_PrjAttri.h"
#include "core/u_Global.h"
#include "core/u_Prompt.h"
#include "store/uKVXmlData.h"

#include <memory>
#include <string>
#include <vector>

namespace kv {

// Where a project is worked on: the unpacked project, the folder of
// ATemp.vip and the notes PDFs, and the program folder (Version.ini).
struct TWorkPaths {
    std::filesystem::path work, projects, program;
    static TWorkPaths Of(const TFolders& f) { return {f.WorkFolder(), f.ProjectsFolder(), f.programFolder}; }
};

class TProjectWorkspace {
public:
    // Opens the project that is unpacked in the work folder, or starts a new
    // one there (`newProject`).
    TProjectWorkspace(const TWorkPaths& paths, TPrjAttri attributes, bool tenderSide, bool newProject);

    TPrjAttri& Attributes() { return attri_; }
    TKVXmlDataBase& ProjectData() { return *xml_; }
    std::vector<std::unique_ptr<TSPrjData>>& SubProjects() { return subProjects_; }
    const TWorkPaths& Paths() const { return paths_; }
    // Started as a new project (the project window then loads the templates).
    bool IsNewProject() const { return newProject_; }

    // A new sub-project with a fresh GUID, appended to the list.
    TSPrjData& AddSubProject(const std::string& name);
    // Drops a sub-project from the list (its container stays in the folder).
    void RemoveSubProject(int index);

    // The 内容 of the last basic-information row whose name holds "工程名称".
    std::string GetProjectName() const;
    // Every row marked required for this side must have content; the first
    // that has none is reported ("必须填写[...]！").
    bool CheckRequiredInfo(IUserPrompt& prompt) const;

    // Saves every table, the sub-project list, notes, rate choices and
    // attributes into the work folder, then (with `pack`) packs it into
    // ATemp.vip. False only when required information is missing.
    bool SaveToWorkspace(IUserPrompt& prompt, const TSetSettings& set, bool pack = true);
    // The writing part of it alone: every table, the sub-project list,
    // notes, rate choices and attributes, whatever is missing.
    void SaveFiles();

    std::string tenderNotes; // ATemp.zb
    std::string bidNotes;    // ATemp.tb
    std::string rateNature, rateClass, rateArea; // FLSZ.ini 工程性质, 工程类别, 施工地区

private:
    TWorkPaths paths_;
    TPrjAttri attri_;
    bool tenderSide_;
    bool newProject_;
    std::unique_ptr<TKVXmlDataBase> xml_;
    std::vector<std::unique_ptr<TSPrjData>> subProjects_;
};

} // namespace kv
