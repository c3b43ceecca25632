#include "shell/project/u_ProjectFile.h"

#include "core/u_Archive.h"
#include "core/u_FileUtil.h"
#include "core/u_IniFile.h"
#include "core/u_PublicFun.h"
#include "xml/u_SimpleXml.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace kv {
namespace {

std::vector<std::string> Split(const std::string& s) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    for (;;) {
        const auto dot = s.find('.', pos);
        parts.push_back(s.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos));
        if (dot == std::string::npos)
            return parts;
        pos = dot + 1;
    }
}

int AsInt(const std::string& s) {
    int v = 0;
    return ParseProfileInt(s, v) ? v : 0;
}

// A name from ATemp.xml used as a path inside the work folder.
bool InsideFolder(const std::string& name) {
    if (name.empty() || name.find(':') != std::string::npos || name.find('\\') != std::string::npos)
        return false;
    const fs::path p = fs::path(name).lexically_normal();
    return !p.is_absolute() && !p.empty() && *p.begin() != "..";
}

} // namespace

TVersionCheck CheckVersion(const std::string& programVersion, const std::string& fileVersion) {
    const auto p = Split(programVersion), f = Split(fileVersion);
    if (p.size() <= 3 || f.size() <= 3)
        return TVersionCheck::Incompatible;
    for (int i = 0; i < 3; ++i)
        if (p[i] != f[i])
            return TVersionCheck::Incompatible;
    return AsInt(p[3]) < AsInt(f[3]) ? TVersionCheck::Compatible : TVersionCheck::Same;
}

std::vector<std::string> ProjectEntries(const fs::path& work, bool tenderSide, const TSetSettings& set) {
    std::vector<std::string> names = {"ATemp.zb", "ATemp.tb", "FLSZ.ini", "ATemp.arr", "ZB.xml", "Version.ini"};
    if (set.BZSM)
        names.push_back("招标说明.pdf");
    if (set.BZSM && !tenderSide)
        names.push_back("投标说明.pdf");
    if (set.TBHFL && !tenderSide)
        names.push_back("投标函附录.pdf");
    try {
        TSimpleXml doc;
        doc.LoadFromFile(work / "ATemp.xml");
        if (const TXmlNode* root = doc.Root()) {
            for (const char* list : {"sprjs", "qtzyxms"}) {
                const TXmlNode* l = root->NodeByName(list);
                for (int i = 0; l && i < l->NodeCount(); ++i) {
                    const std::string name =
                        l->Nodes(i)->ReadAttribute(std::string(list) == "sprjs" ? "sprjfilename" : "filename");
                    if (InsideFolder(name))
                        names.push_back(fs::path(name).lexically_normal().string());
                }
            }
        }
    } catch (const EXmlError&) {
        // an unreadable ATemp.xml still travels; its containers cannot be named
    }
    names.push_back("ATemp.xml");
    names.push_back("Info.ini");
    std::vector<std::string> present;
    for (const auto& n : names) {
        std::error_code ec;
        if (fs::is_regular_file(work / n, ec) &&
            std::find(present.begin(), present.end(), n) == present.end())
            present.push_back(n);
    }
    return present;
}

bool PackProject(const fs::path& work, const fs::path& target, bool tenderSide, const TSetSettings& set,
                 std::string* error) {
    try {
        std::error_code ec;
        if (!fs::exists(work / "ATemp.xml", ec))
            NewXmlFile(work / "ATemp.xml");
        // The archive replaces the target only when it is complete: a failed
        // packing keeps the old file.
        ClearReadOnly(target);
        TArchiveWriter writer(target);
        for (const auto& name : ProjectEntries(work, tenderSide, set))
            writer.AddFile(work / name, name);
        writer.Commit();
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return false;
    }
}

TUnpacked CheckUnpacked(const TFolders& folders) {
    TUnpacked r;
    const fs::path work = folders.WorkFolder();
    try {
        TSimpleXml doc;
        doc.LoadFromFile(work / "ATemp.xml");
        if (!doc.Root() || doc.Root()->ReadAttribute("prjtype") != "sl") {
            r.result = TUnpackResult::WrongType;
            return r;
        }
    } catch (const EXmlError&) {
        r.result = TUnpackResult::WrongType;
        return r;
    }
    r.programVersion = TVersionInfo::FromIni(TIniFile::Load(folders.programFolder / "Version.ini"));
    r.fileVersion = TVersionInfo::FromIni(TIniFile::Load(work / "Version.ini"));
    r.version = CheckVersion(r.programVersion.VersionNo, r.fileVersion.VersionNo);
    r.result = r.version == TVersionCheck::Incompatible ? TUnpackResult::Incompatible : TUnpackResult::Ok;
    return r;
}

TUnpacked UnpackProject(const fs::path& projectFile, const TFolders& folders) {
    TUnpacked r;
    const fs::path tempDir = folders.programFolder / "TempDir";
    const fs::path work = folders.WorkFolder();
    try {
        std::error_code ec;
        fs::create_directories(tempDir, ec);
        ClearFolder(tempDir);
        const fs::path copy = tempDir / projectFile.filename();
        fs::copy_file(projectFile, copy, fs::copy_options::overwrite_existing);
        ClearReadOnly(copy);
        fs::create_directories(work, ec);
        TArchiveReader reader(copy);
        TExtractOptions options;
        options.recreateFolders = true;
        options.overwrite = true;
        reader.ExtractAll(work, options);
        for (const char* pdf : {"招标说明.pdf", "投标说明.pdf", "投标函附录.pdf"})
            if (fs::exists(work / pdf, ec))
                fs::copy_file(work / pdf, folders.ProjectsFolder() / pdf, fs::copy_options::overwrite_existing, ec);
    } catch (const std::exception& e) {
        r.error = e.what();
        return r;
    }
    return CheckUnpacked(folders);
}

} // namespace kv
