#pragma once
// The EDF tender-file reader: calls the Ovra.DataBase.Operate plugin of the
// program folder, loaded once by the constructor and unloaded by the
// destructor. Without the plugin every call does nothing (Open false,
// ExtractStream "读取失败", Param empty).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace kv {

namespace platform {
class TDynLib;
}

inline constexpr char kEdfLibraryName[] = "Ovra.DataBase.Operate";
// What ExtractStream gives back when the stream could not be written.
inline constexpr char kEdfReadFailed[] = "读取失败";

// Parameters of an EDF tender file.
inline constexpr char kEdfDocumentIdentifier[] = "DocumentIdentifier";
inline constexpr char kEdfDocumentVersion[] = "DocumentVersion";
inline constexpr char kEdfDocumentAdditionalVersion[] = "DocumentAdditionalVersion";
// Its streams: the summary XML and the project file.
inline constexpr char kEdfSummaryStream[] = "summary";
inline constexpr char kEdfProjectStream[] = "BUSINESS_QX";

class TBaseZbFile {
public:
    // Loads the plugin when it exists in `programFolder`; Loaded() tells
    // whether that worked (the caller reports "error" when it did not).
    explicit TBaseZbFile(const std::filesystem::path& programFolder);
    // Closes the open file and unloads the plugin.
    ~TBaseZbFile();
    TBaseZbFile(const TBaseZbFile&) = delete;
    TBaseZbFile& operator=(const TBaseZbFile&) = delete;

    bool Loaded() const { return lib_ != nullptr; }

    // Opens a tender file (closing the one open before); false when the
    // plugin is missing or refuses the file.
    bool Open(const std::filesystem::path& file);
    bool IsOpen() const { return handle_ != 0; }

    // Writes the named stream to `target`; returns `target` as text, or
    // kEdfReadFailed when nothing is open, the stream is missing or the
    // file cannot be written.
    std::string ExtractStream(const std::string& stream, const std::filesystem::path& target);

    // A parameter's text; empty when absent or nothing is open.
    std::string Param(const std::string& name);

    void Close();

private:
    using TOpen = std::intptr_t (*)(const char*);
    using TGetStream = bool (*)(std::intptr_t, const char*, const char*);
    using TGetParam = const char* (*)(std::intptr_t, const char*);
    using TCloseFn = void (*)(std::intptr_t);

    std::unique_ptr<platform::TDynLib> lib_;
    TOpen open_ = nullptr;
    TGetStream getStream_ = nullptr;
    TGetParam getParam_ = nullptr;
    TCloseFn close_ = nullptr;
    std::intptr_t handle_ = 0;
};

// Fields of the summary XML of an EDF tender file: the root's elements with
// the attributes MarkCode and Content.
struct TEdfSummary {
    std::string projectName; // MarkCode "Prj_ProjectName"
    std::string projectCode; // "Prj_TendereeNo"
    std::string tenderee;    // "Prj_BuildCompany"
};

// Empty fields when the file is missing or no XML.
TEdfSummary ReadEdfSummary(const std::filesystem::path& summaryXml);

// What an EDF tender file gives when it is unpacked into a folder.
struct TEdfTender {
    bool hasSummary = false;           // "summary" written to 项目信息.xml
    TEdfSummary summary;
    std::filesystem::path projectFile; // "BUSINESS_QX" as <file's stem>.QX; empty when missing
    std::string version, projectId;    // DocumentVersion, DocumentIdentifier
};

enum class TEdfOpen { Read, NoLibrary, NotOpened };

// Reads `file` through the EDF library of the program folder and writes its
// summary and project file into `folder`.
TEdfOpen ReadEdfTenderFile(const std::filesystem::path& programFolder, const std::filesystem::path& file,
                           const std::filesystem::path& folder, TEdfTender& out);

} // namespace kv
