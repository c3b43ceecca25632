#include "packaging/u_BaseZbFile.h"

#include "platform/DynLib.h"
#include "core/u_FileUtil.h"
#include "xml/u_SimpleXml.h"

#include <system_error>
#include <utility>

namespace kv {

namespace fs = std::filesystem;

TBaseZbFile::TBaseZbFile(const fs::path& programFolder) {
    const fs::path file = programFolder / platform::LibraryFileName(kEdfLibraryName);
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        return;
    auto lib = platform::TDynLib::Load(file);
    if (!lib)
        return;
    const auto openFn = lib->Function<TOpen>("OpenEDFStream");
    const auto getStreamFn = lib->Function<TGetStream>("GetEDFStream");
    const auto getParamFn = lib->Function<TGetParam>("GetParamByToken");
    const auto closeFn = lib->Function<TCloseFn>("CloseEDFStream");
    if (!openFn || !getStreamFn || !getParamFn || !closeFn)
        return; // not the library we expect: treat it as missing
    open_ = openFn;
    getStream_ = getStreamFn;
    getParam_ = getParamFn;
    close_ = closeFn;
    lib_ = std::move(lib);
}

TBaseZbFile::~TBaseZbFile() {
    Close();
}

bool TBaseZbFile::Open(const fs::path& file) {
    Close();
    if (!lib_)
        return false;
    handle_ = open_(file.c_str());
    return handle_ != 0;
}

std::string TBaseZbFile::ExtractStream(const std::string& stream, const fs::path& target) {
    if (!lib_ || !handle_ || !getStream_(handle_, target.c_str(), stream.c_str()))
        return kEdfReadFailed;
    return PathText(target);
}

std::string TBaseZbFile::Param(const std::string& name) {
    if (!lib_ || !handle_)
        return {};
    const char* value = getParam_(handle_, name.c_str());
    return value ? std::string(value) : std::string();
}

void TBaseZbFile::Close() {
    if (lib_ && handle_)
        close_(handle_);
    handle_ = 0;
}

TEdfSummary ReadEdfSummary(const fs::path& summaryXml) {
    TEdfSummary summary;
    std::error_code ec;
    if (!fs::is_regular_file(summaryXml, ec))
        return summary;
    TSimpleXml xml;
    try {
        xml.LoadFromFile(summaryXml);
    } catch (const std::exception&) {
        return summary;
    }
    const TXmlNode* root = xml.Root();
    if (!root)
        return summary;
    struct {
        const char* code;
        std::string* field;
        bool found;
    } items[] = {{"Prj_ProjectName", &summary.projectName, false},
                 {"Prj_TendereeNo", &summary.projectCode, false},
                 {"Prj_BuildCompany", &summary.tenderee, false}};
    // The first item of each MarkCode counts.
    for (int i = 0; i < root->NodeCount(); ++i) {
        const TXmlNode* node = root->Nodes(i);
        if (node->Kind() != TXmlNodeKind::Element || !node->HasAttribute("MarkCode"))
            continue;
        const std::string code = node->ReadAttribute("MarkCode");
        for (auto& item : items)
            if (!item.found && code == item.code) {
                *item.field = node->ReadAttribute("Content");
                item.found = true;
            }
    }
    return summary;
}

TEdfOpen ReadEdfTenderFile(const fs::path& programFolder, const fs::path& file, const fs::path& folder,
                           TEdfTender& out) {
    out = {};
    TBaseZbFile reader(programFolder);
    if (!reader.Loaded())
        return TEdfOpen::NoLibrary;
    if (!reader.Open(file))
        return TEdfOpen::NotOpened;
    const fs::path summary = folder / "项目信息.xml";
    reader.ExtractStream(kEdfSummaryStream, summary);
    std::error_code ec;
    out.hasSummary = fs::exists(summary, ec);
    if (out.hasSummary)
        out.summary = ReadEdfSummary(summary);
    const fs::path project = folder / (file.stem().string() + ".QX");
    if (reader.ExtractStream(kEdfProjectStream, project) != kEdfReadFailed)
        out.projectFile = project;
    out.version = reader.Param(kEdfDocumentVersion);
    out.projectId = reader.Param(kEdfDocumentIdentifier);
    return TEdfOpen::Read;
}

} // namespace kv
