#include "shell/u_start.h"

#include "core/u_Archive.h"
#include "core/u_IniFile.h"

namespace fs = std::filesystem;

namespace kv {

TStartup LoadEditionSettings(const fs::path& programFolder, const TSecuritySettings& security,
                             const std::string& fallbackTitle) {
    TStartup s;
    const fs::path archive = programFolder / "setinfo";
    std::error_code ec;
    if (fs::is_regular_file(archive, ec)) {
        // The archive's files are read in memory rather than unpacked into
        // the projects folder and deleted again: nothing is left behind.
        // Each entry on its own: a damaged picture must not cost the edition.
        try {
            TArchiveReader reader(archive);
            for (const auto& e : reader.Entries()) {
                const std::string base = fs::path(e.name).filename().string();
                try {
                    if (base == "setinfo.ini")
                        s.setInfo = TsetInfo::FromIni(
                            TIniFile::Parse(reader.ReadEntry(e.name, security.SetInfoPassword)));
                    else if (base == "start.jpg")
                        s.splashImage = reader.ReadEntry(e.name, security.SetInfoPassword);
                } catch (const std::exception& ex) {
                    s.warning = "版本设置文件 setinfo 中的" + base + "无法读取：" + ex.what();
                }
            }
        } catch (const std::exception& ex) {
            s.warning = std::string("版本设置文件 setinfo 无法读取：") + ex.what();
        }
        if (!s.warning.empty())
            WriteLogTo(programFolder / "Log.txt", s.warning);
    }
    const fs::path versionIni = programFolder / "Version.ini";
    if (fs::is_regular_file(versionIni, ec)) {
        const TVersionInfo version = TVersionInfo::FromIni(TIniFile::Load(versionIni));
        s.title = ComposeTitle(s.setInfo, &version, fallbackTitle);
    } else {
        s.title = ComposeTitle(s.setInfo, nullptr, fallbackTitle);
    }
    return s;
}

void PackEditionSettings(const fs::path& sourceFolder, const fs::path& target,
                         const TSecuritySettings& security) {
    TArchiveWriter writer(target);
    TAddOptions options;
    options.password = security.SetInfoPassword;
    writer.AddFolder(sourceFolder, false, options);
    writer.Commit();
}

} // namespace kv
