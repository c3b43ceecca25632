#pragma once
// What the bid edition reads from a tender file of the trading platform:
// the payload archive (7z, opened with an empty password, extracted only
// inside the destination) and its Configuration.xml.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kv {

class IUserPrompt;

// Extracts the 7z archive `archive` into `folder`. Entries that would land
// outside the folder (absolute paths, "..", links) are refused: the result
// is then false, like any other failure. An entry larger than the free space
// left on the folder's disk is not written; `error` (when given) then says so.
bool UnZip(const std::filesystem::path& archive, const std::filesystem::path& folder, const std::string& password = {},
           std::string* error = nullptr);

// Bytes that may still be written on the disk holding `folder` (or its
// nearest existing parent); the largest value when the disk does not say.
std::uintmax_t FreeSpace(const std::filesystem::path& folder);
// Tests stand in for the disk: `query` answers FreeSpace (empty: the disk).
void SetFreeSpaceQuery(std::function<std::uintmax_t(const std::filesystem::path&)> query);

// "磁盘空间不足：<what>需要 <needed>，可用 <free>" when `folder`'s disk has
// less than `needed` bytes free, else empty.
std::string DiskSpaceShortage(const std::filesystem::path& folder, std::uintmax_t needed, const std::string& what);

// The shortage (as above) for reading `tenderFile` into `folder`: its copy,
// and for the packed form the payload written beside the copy. The entries
// of the payload are checked one by one when they are unpacked.
std::string TenderFileSpaceShortage(const std::filesystem::path& tenderFile, const std::filesystem::path& folder);

// Writes a 7z archive of `files` (stored under their file names).
void Make7z(const std::filesystem::path& archive, const std::vector<std::filesystem::path>& files);

struct TTenderFileInfo {
    std::string form;        // "packed" or "edf"
    std::string version;     // version "." addversion
    std::string projectId;   // prjguid
    std::string projectName; // ZB_Prj_ProjectName
    std::string projectCode; // ZB_Prj_ProjectCode
    std::string tenderee;    // ZB_Prj_Zbr
    std::string projectFile; // the Attachments item 招标工程量清单QX
};

// Reads Configuration.xml; throws std::runtime_error when it cannot be read.
TTenderFileInfo ReadConfiguration(const std::filesystem::path& file);

// Writes the tender's version, project id and name, and Config.ini [Other]
// prjjjgf, into the program folder's BusConf.xml (made from its template
// when missing).
void RecordTenderInBusConf(const std::filesystem::path& programFolder, const std::string& version,
                           const std::string& projectId, const std::string& projectName);

// Which forms a reading takes: both (the new-bid window, kvbd-cli), only the
// packed one, or only the EDF one (the open command).
enum class TTenderForms { Any, Packed, Edf };

// Where a reading stopped.
enum class TTenderStop {
    None,          // read to the end
    Copy,          // the disk is too full or the copy failed
    NotVerified,   // TTenderForms::Packed and the file is not of that form
    Decrypt,       // the payload could not be taken out
    Unzip,         // the payload could not be unpacked
    Configuration, // Configuration.xml could not be read
    EdfLibrary,    // no EDF library in the program folder
    EdfOpen,       // the EDF library refused the file
    EdfSummary,    // the EDF file has no summary
};

struct TTenderRead {
    TTenderStop stop = TTenderStop::None;
    std::string error;                 // the failure, as logged last
    TTenderFileInfo info;              // form "packed" or "edf"; what was read before any stop
    bool hasConfiguration = false;     // packed: Configuration.xml was in the payload
    std::filesystem::path projectFile; // EDF: the project file written; empty when its stream is missing
    bool Read() const { return stop == TTenderStop::None; }
};

// The steps every reader of a platform tender file goes through, in this
// order: clear `folder` and copy `file` into it (after the disk-space check);
// "正在验证招标文件..." and when the copy verifies (packed form)
// "正在解密招标文件..." Extract, "正在解压文件..." UnZip into the folder and
// read its Configuration.xml when it is there; otherwise (EDF form)
// "正在解密招标文件..." and the chosen file through the EDF library of
// `programFolder`: the summary to 项目信息.xml, the project file to
// <file's stem>.QX. `log` receives those lines and each failure as the
// new-bid window's memo shows them; `prompt` (when given) shows the EDF
// reader's "error" and "打开EDF文件出错！".
TTenderRead ReadTenderFileInto(const std::filesystem::path& programFolder, const std::filesystem::path& file,
                               const std::filesystem::path& folder,
                               const std::function<void(const std::string&)>& log = {},
                               IUserPrompt* prompt = nullptr, TTenderForms forms = TTenderForms::Any);

// ReadTenderFileInto for callers that stop on the first failure (kvbd-cli,
// tests): the file's fields, or std::runtime_error with the step that failed
// (the disk space missing; "不是有效的招标文件，或文件已损坏：<file>" for a
// file of neither form; "招标文件中没有 Configuration.xml").
TTenderFileInfo OpenTenderFile(const std::filesystem::path& programFolder, const std::filesystem::path& file,
                               const std::filesystem::path& folder, TTenderForms forms = TTenderForms::Any);

// The packed form only: "招标文件验证失败" for any other file.
inline TTenderFileInfo OpenPackedTenderFile(const std::filesystem::path& file, const std::filesystem::path& folder) {
    return OpenTenderFile({}, file, folder, TTenderForms::Packed);
}

} // namespace kv
