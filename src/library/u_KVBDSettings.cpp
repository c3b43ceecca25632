#include "library/u_KVBDSettings.h"

#include "core/u_Global.h"
#include "core/u_IniFile.h"

namespace fs = std::filesystem;

namespace kv::library {
namespace {

TLibraryFlags g_flags;

fs::path FolderOrDefault(const fs::path& folder) {
    return folder.empty() ? LibraryFolder() : folder;
}

TIniFile LoadIni(const fs::path& folder, const char* name) {
    return TIniFile::Load(FolderOrDefault(folder) / name);
}

} // namespace

fs::path LibraryFolder() {
    return TFolders::Resolve().programFolder;
}

bool ReadHasBRate(const fs::path& folder) {
    return LoadIni(folder, "KVBDDLL.ini").ReadBool("Set", "HasBRate", false);
}

bool ReadFLSZ_ZY(const fs::path& folder) {
    return LoadIni(folder, "KVBD.ini").ReadBool("set", "FLSZ_ZY", false);
}

bool ReadExportControlPrice(const fs::path& folder) {
    const fs::path file = FolderOrDefault(folder) / "KVBD.ini";
    std::error_code ec;
    if (!fs::exists(file, ec))
        return false;
    return TIniFile::Load(file).ReadBool("清单控制价", "是否导出清单控制价文件", false);
}

std::string ReadArea(const fs::path& folder) {
    return LoadIni(folder, "Config.ini").ReadString("Other", "Area");
}

const TLibraryFlags& LibraryFlags() {
    return g_flags;
}

void LoadLibraryFlags(const fs::path& folder) {
    g_flags.HasBRate = ReadHasBRate(folder);
}

} // namespace kv::library
