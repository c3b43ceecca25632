#include "library/u_KVBDExports.h"

#include "library/u_Export.h"
#include "library/u_KVBDSettings.h"
#include "library/u_WriteLog.h"
#include "library/u_XMLExterior.h"
#include "library/u_XMLUnionData.h"

#include <cstring>

namespace kv::library {

namespace fs = std::filesystem;
using exchange::TExteriorResult;
using exchange::TExteriorStatus;

namespace {

// Copies UTF-8 text into a buffer of the result, cut before a character
// that does not fit whole.
template <std::size_t N>
void CopyText(char (&to)[N], std::string_view text) {
    std::size_t n = std::min(text.size(), N - 1);
    while (n < text.size() && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    if (n) // an empty text may have no data at all
        std::memcpy(to, text.data(), n);
    to[n] = '\0';
}

void Report(TExteriorResult& result, TExteriorStatus status, std::string_view message) {
    result.Status = status;
    CopyText(result.Message, message);
}

exchange::TIntf<exchange::IDataProvider> ProviderOf(exchange::IDataPush* push) {
    exchange::IDataProvider* raw = nullptr;
    if (!push || push->GetProvider(&raw) != 0 || !raw)
        throw std::runtime_error("没有可用的数据提供者");
    exchange::TIntf<exchange::IDataProvider> provider(raw);
    raw->Release(); // GetProvider handed us one reference; TIntf holds it now
    return provider;
}

} // namespace

void RunExterior(exchange::I_Exterior** out, exchange::IDataPush* push, const std::string& file,
                 const std::string& basis, const std::string& projectGuid, bool tenderSide,
                 TExteriorResult& result, const fs::path& folder) {
    Report(result, TExteriorStatus::Ok, {});
    result.RefusedRows = 0;
    CopyText(result.FirstRefusal, {});
    if (out)
        *out = nullptr;
    const fs::path home = folder.empty() ? LibraryFolder() : folder;
    const fs::path path = home / kIntermediateFileName;
    std::error_code ec;
    try {
        fs::remove(path, ec);
        {
            TDataBaseFile db(path);
            db.CreateSchema();
            {
                auto provider = ProviderOf(push);
                TUnionSettings settings{LibraryFlags().HasBRate, ReadArea(home)};
                TXMLUnionData unite(db, provider.get(), file, basis, projectGuid, tenderSide, settings);
                unite.Unite();
                result.RefusedRows = unite.RefusedRows();
                CopyText(result.FirstRefusal, unite.FirstRefusal());
            }
            // Built once the document is let go, so that the two do not
            // take memory at the same time.
            db.BeginBatch();
            db.CreateIndexes();
            db.EndBatch();
        }
        auto* exterior = new TXMLExterior(path);
        exterior->AddRef();
        if (out)
            *out = exterior;
        else
            exterior->Release();
    } catch (const exchange::EImportException& e) {
        fs::remove(path, ec);
        Report(result, TExteriorStatus::Refused, e.what());
    } catch (const std::exception& e) {
        fs::remove(path, ec);
        Report(result, TExteriorStatus::Failed, e.what());
    }
}

void RunExportL(exchange::IDataPush* push, const std::string& file, TExteriorResult& result, const fs::path& folder) {
    Report(result, TExteriorStatus::Ok, {});
    try {
        std::error_code ec;
        fs::remove(file, ec);
        auto provider = ProviderOf(push);
        TExport exporter(provider.get(), file, folder);
        if (!exporter.Build())
            Report(result, TExteriorStatus::Failed, "导出文件没有生成：" + file);
    } catch (const std::exception& e) {
        // Only a log that cannot be written, or a missing provider, gets here.
        Report(result, TExteriorStatus::Failed, e.what());
    }
}

} // namespace kv::library
