#pragma once
// The program folder, its work folders, the settings read at start and the
// edition settings: state that lives for the whole run.

#include <filesystem>
#include <string>
#include <vector>

namespace kv {

class TIniFile;

// Folders of a run. The program folder is the executable's folder unless
// KVBD_HOME names another; the scratch folder (the fixed local folder of
// the Windows program) is KVBD_SCRATCH or a per-user folder under the
// system temporary folder.
struct TFolders {
    std::filesystem::path programFolder;
    std::filesystem::path scratchFolder;

    std::filesystem::path ProjectsFolder() const { return programFolder / "我的工程"; }
    std::filesystem::path WorkFolder() const { return ProjectsFolder() / "Temp"; }

    // Resolves from the environment; `home` (when not empty) wins over
    // KVBD_HOME and the executable's folder.
    static TFolders Resolve(const std::filesystem::path& home = {});
    // Creates the projects, work and scratch folders when missing.
    void EnsureFolders() const;
};

// The folders of this run, set once at start (tests set their own).
const TFolders& Folders();
void SetFolders(const TFolders& folders);

// Config.ini keys read at start.
struct TConfigSettings {
    int TimeOut = 10000;         // seconds
    bool ShowReportPDF = false;
    bool CanPrintReport = true;
};

// Setting.ini [Set] keys read at start.
struct TSetSettings {
    bool IsImportQDUnitPrice = false;
    int IsImportJBXX = 0;
    int IsError = 0;
    bool BZSM = false;
    bool ZJCX = false;
    bool TBHFL = false;
    bool MustFix = false;
    bool NeedGetByWeb = true;
    bool NeedZBImportSXX = false;
    bool NeedZBImportBDJ = false;
    bool FLSZ_ZY = false;        // key " FLSZ_ZY", with its leading blank
};

// Passwords and keys the program needs. They are settings (Config.ini
// [Security]) so that a deployment can change them; the defaults are the
// values that existing files were made with.
struct TSecuritySettings {
    std::string SetInfoPassword = "R7cQ2mT8vN3kP6"; // edition-settings archive
    std::string PackPassword = "hv4739";            // tender and bid files
    std::string DesHelperKey = "kvbd-deshelper-1";  // pass phrase of the DesHelper plugin

    static TSecuritySettings FromIni(const TIniFile& config);
};

struct TProgramSettings {
    TConfigSettings config;
    TSetSettings set;
    TSecuritySettings security;

    // Reads Config.ini and Setting.ini of the program folder.
    static TProgramSettings Load(const std::filesystem::path& programFolder);
};

// Settings loaded by the main window at start; defaults until then.
TProgramSettings& Settings();

// Version.ini of the program folder or of a project.
struct TVersionInfo {
    std::string ZBTitle;
    std::string TBTitle;
    std::string AreaName;
    std::string AreaNo;
    std::string VersionNo = "3.5.0.1";
    std::string URL = "https://kvbd.invalid/download";

    static TVersionInfo FromIni(const TIniFile& ini);
};

// Edition settings, from setinfo.ini inside the "setinfo" archive.
struct TsetInfo {
    bool TenderSide = false;
    std::string title;        // Other_1
    std::string companyLines; // Other_3, lines joined by "$"

    static TsetInfo FromIni(const TIniFile& ini);
    std::vector<std::string> CompanyLines() const;
    std::string SideName() const { return TenderSide ? "招标" : "投标"; }
};

// The edition settings of this run.
TsetInfo& SetInfo();

// Application title: `Other_1` when set (else `fallback`), then, when a
// Version.ini exists and its area name, area number and version are all
// set, the edition's title + "-" + area name + "." + area number + "-" +
// version.
std::string ComposeTitle(const TsetInfo& info, const TVersionInfo* version,
                         const std::string& fallback);

// Appends one entry to the program folder's Log.txt (GBK):
// "yyyymmdd hh:mm:ss  : message".
void WriteLog(const std::string& message);
void WriteLogTo(const std::filesystem::path& logFile, const std::string& message);

} // namespace kv
