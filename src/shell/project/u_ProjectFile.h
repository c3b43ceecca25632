#pragma once
// The project file (.QX): packing the work folder into it and unpacking it
// again, with the checks of the project type and the version.

#include "core/u_Global.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kv {

// Result of comparing the program's version with a project's.
enum class TVersionCheck { Incompatible = 0, Compatible = 1, Same = 2 };

// Versions are four dot-separated numbers; three parts or fewer on either
// side, or a difference in the first three parts, is incompatible; a lower
// fourth part in the program is compatible; anything else the same.
TVersionCheck CheckVersion(const std::string& programVersion, const std::string& fileVersion);

// The files of the work folder that make up the project, in the order the
// project file stores them (files that do not exist are left out; names
// from ATemp.xml that would leave the folder are ignored).
std::vector<std::string> ProjectEntries(const std::filesystem::path& workFolder, bool tenderSide,
                                        const TSetSettings& set);

// Packs the work folder into `target` (normally the projects folder's
// ATemp.vip), creating ATemp.xml when missing. False on failure, and the
// target is then the old file.
bool PackProject(const std::filesystem::path& workFolder, const std::filesystem::path& target,
                 bool tenderSide, const TSetSettings& set, std::string* error = nullptr);

enum class TUnpackResult { Ok, Failed, WrongType, Incompatible };

struct TUnpacked {
    TUnpackResult result = TUnpackResult::Failed;
    TVersionCheck version = TVersionCheck::Same;
    TVersionInfo programVersion, fileVersion;
    std::string error;
};

// Copies the project file into TempDir, unpacks it into the work folder,
// copies the notes PDFs to the projects folder, then checks the project
// type and the version.
TUnpacked UnpackProject(const std::filesystem::path& projectFile, const TFolders& folders);

// The project type and version checks of an unpacked work folder.
TUnpacked CheckUnpacked(const TFolders& folders);

} // namespace kv
