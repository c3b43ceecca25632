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

// Verifies, unpacks and reads a packed tender file into `folder`; throws
// std::runtime_error with the step that failed (or the disk space missing).
TTenderFileInfo OpenPackedTenderFile(const std::filesystem::path& file, const std::filesystem::path& folder);

} // namespace kv
