#include "core/u_Global.h"

#include "platform/ProgramPath.h"
#include "core/u_Codec.h"
#include "core/u_FileUtil.h"
#include "core/u_IniFile.h"

#include <cstdlib>
#include <ctime>
#include <mutex>

namespace fs = std::filesystem;

namespace kv {
namespace {

TFolders g_folders;
TProgramSettings g_settings;
TsetInfo g_setInfo;
std::mutex g_logMutex;

fs::path EnvPath(const char* name) {
    const char* v = std::getenv(name);
    return (v && *v) ? fs::path(v) : fs::path();
}

} // namespace

TFolders TFolders::Resolve(const fs::path& home) {
    TFolders f;
    f.programFolder = !home.empty() ? home : EnvPath("KVBD_HOME");
    if (f.programFolder.empty())
        f.programFolder = platform::ExecutablePath().parent_path();
    std::error_code ec;
    auto abs = fs::absolute(f.programFolder, ec);
    if (!ec)
        f.programFolder = abs.lexically_normal();
    f.scratchFolder = EnvPath("KVBD_SCRATCH");
    if (f.scratchFolder.empty())
        f.scratchFolder = platform::UserTempFolder() / "我的工程";
    return f;
}

void TFolders::EnsureFolders() const {
    std::error_code ec;
    fs::create_directories(WorkFolder(), ec);
    fs::create_directories(scratchFolder, ec);
}

const TFolders& Folders() {
    return g_folders;
}

void SetFolders(const TFolders& folders) {
    g_folders = folders;
}

TSecuritySettings TSecuritySettings::FromIni(const TIniFile& config) {
    TSecuritySettings s;
    s.SetInfoPassword = config.ReadString("Security", "SetInfoPassword", s.SetInfoPassword);
    s.PackPassword = config.ReadString("Security", "PackPassword", s.PackPassword);
    s.DesHelperKey = config.ReadString("Security", "DesHelperKey", s.DesHelperKey);
    return s;
}

TProgramSettings TProgramSettings::Load(const fs::path& programFolder) {
    TProgramSettings s;
    const TIniFile config = TIniFile::Load(programFolder / "Config.ini");
    s.config.TimeOut = config.ReadInteger("Other", "TimeOut", s.config.TimeOut);
    s.config.ShowReportPDF = config.ReadBool("Other", "ShowReportPDF", s.config.ShowReportPDF);
    s.config.CanPrintReport = config.ReadBool("Other", "CanPrintReport", s.config.CanPrintReport);
    s.security = TSecuritySettings::FromIni(config);

    const TIniFile setting = TIniFile::Load(programFolder / "Setting.ini");
    auto& t = s.set;
    t.IsImportQDUnitPrice = setting.ReadBool("Set", "IsImportQDUnitPrice", t.IsImportQDUnitPrice);
    t.IsImportJBXX = setting.ReadInteger("Set", "IsImportJBXX", t.IsImportJBXX);
    t.IsError = setting.ReadInteger("Set", "IsError", t.IsError);
    t.BZSM = setting.ReadBool("Set", "BZSM", t.BZSM);
    t.ZJCX = setting.ReadBool("Set", "ZJCX", t.ZJCX);
    t.TBHFL = setting.ReadBool("Set", "TBHFL", t.TBHFL);
    t.MustFix = setting.ReadBool("Set", "MustFix", t.MustFix);
    t.NeedGetByWeb = setting.ReadBool("Set", "NeedGetByWeb", t.NeedGetByWeb);
    t.NeedZBImportSXX = setting.ReadBool("Set", "NeedZBImportSXX", t.NeedZBImportSXX);
    t.NeedZBImportBDJ = setting.ReadBool("Set", "NeedZBImportBDJ", t.NeedZBImportBDJ);
    t.FLSZ_ZY = setting.ReadBool("Set", " FLSZ_ZY", t.FLSZ_ZY);
    return s;
}

TProgramSettings& Settings() {
    return g_settings;
}

TVersionInfo TVersionInfo::FromIni(const TIniFile& ini) {
    TVersionInfo v;
    v.ZBTitle = ini.ReadString("SoftVersion", "ZBTitle");
    v.TBTitle = ini.ReadString("SoftVersion", "TBTitle");
    v.AreaName = ini.ReadString("SoftVersion", "AreaName");
    v.AreaNo = ini.ReadString("SoftVersion", "AreaNo");
    v.VersionNo = ini.ReadString("SoftVersion", "VersionNo", v.VersionNo);
    v.URL = ini.ReadString("Update", "URL", v.URL);
    return v;
}

TsetInfo TsetInfo::FromIni(const TIniFile& ini) {
    TsetInfo s;
    s.TenderSide = ini.ReadString("setting", "makside", "2") == "1";
    s.title = ini.ReadString("setting", "Other_1");
    s.companyLines = ini.ReadString("setting", "Other_3");
    return s;
}

std::vector<std::string> TsetInfo::CompanyLines() const {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (true) {
        auto d = companyLines.find('$', pos);
        lines.push_back(companyLines.substr(pos, d == std::string::npos ? std::string::npos : d - pos));
        if (d == std::string::npos)
            break;
        pos = d + 1;
    }
    return lines;
}

TsetInfo& SetInfo() {
    return g_setInfo;
}

std::string ComposeTitle(const TsetInfo& info, const TVersionInfo* version,
                         const std::string& fallback) {
    std::string title = info.title.empty() ? fallback : info.title;
    if (version && !version->AreaName.empty() && !version->AreaNo.empty() &&
        !version->VersionNo.empty()) {
        const std::string& base = info.TenderSide ? version->ZBTitle : version->TBTitle;
        title = base + "-" + version->AreaName + "." + version->AreaNo + "-" + version->VersionNo;
    }
    return title;
}

void WriteLogTo(const fs::path& logFile, const std::string& message) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d %H:%M:%S", &tm);
    std::lock_guard<std::mutex> lock(g_logMutex);
    AppendToFile(logFile, Utf8ToGbk(std::string(stamp) + "  : " + message + "\r\n"));
}

void WriteLog(const std::string& message) {
    if (!Folders().programFolder.empty())
        WriteLogTo(Folders().programFolder / "Log.txt", message);
}

} // namespace kv
