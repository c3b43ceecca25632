#include "exchange/u_ImportXML.h"

#include "platform/DynLib.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

constexpr const char* kIntermediateFile = "IOTemp.db";

std::unique_ptr<platform::TDynLib> LoadKvbd(const fs::path& programFolder) {
    return platform::TDynLib::Load(programFolder / platform::LibraryFileName("KVBD"));
}

} // namespace

TImportOutcome TImportXML::ImportFile(TKVDataBase& db, const fs::path& file, TPrjAttri& attributes,
                                      const TProjectFacts& facts, const TImportSettings& settings,
                                      const fs::path& programFolder, IUserPrompt& prompt,
                                      IProgressWindow& progress) {
    TImportOutcome outcome = TImportOutcome::NoLibrary;
    // The intermediate database goes, after the library, also when an
    // error other than a refusal leaves here.
    struct TRemoveIntermediate {
        fs::path file;
        ~TRemoveIntermediate() {
            std::error_code ec;
            fs::remove(file, ec);
        }
    } removeIntermediate{programFolder / kIntermediateFile};
    {
        auto lib = LoadKvbd(programFolder);
        if (lib) {
            const auto exterior = lib->Function<exchange::TExteriorFn>(exchange::kExteriorName);
            progress.Open("正在查询接口.....", 100);
            // Every reference into the library goes before the library does.
            struct TCleanUp {
                IProgressWindow& progress;
                ~TCleanUp() { progress.Close(); }
            } closeProgress{progress};
            if (exterior) {
                // The provider reads the tables in memory; not saving them
                // here keeps the files as they were when the import fails.
                exchange::TIntf<exchange::IDataPush> push(new TDataPush(db, {}, facts, false));
                progress.SetText("正在准备数据.......");
                progress.StepBy(5);
                exchange::I_Exterior* raw = nullptr;
                exchange::TExteriorResult result;
                const std::string path = file.string();
                exterior(exchange::kContractVersion, &raw, push.get(), path.c_str(), attributes.basis.c_str(),
                         attributes.guid.c_str(), settings.TenderSide, &result);
                exchange::TIntf<exchange::I_Exterior> imported(raw);
                if (raw)
                    raw->Release(); // the library handed over one reference
                try {
                    if (result.Status == exchange::TExteriorStatus::Refused)
                        throw exchange::EImportException(result.Message);
                    if (result.Status != exchange::TExteriorStatus::Ok || !imported)
                        throw std::runtime_error(result.Message[0] ? result.Message : "接口导入失败");
                    // A file whose rows would arrive only in part is not
                    // imported at all: the project stays as it was.
                    if (result.RefusedRows > 0)
                        throw exchange::EImportException("文件中有 " + std::to_string(result.RefusedRows) +
                                                         " 行数据不能导入，导入已取消。第一行是 " +
                                                         result.FirstRefusal);
                    progress.SetText("准备导入数据......");
                    TImport(db, *imported.get(), attributes, settings,
                            [&](const std::string& text) { progress.SetText(text); })
                        .Run();
                    outcome = TImportOutcome::Imported;
                } catch (const exchange::EImportException& e) {
                    outcome = TImportOutcome::Refused;
                    imported.reset();
                    push.reset();
                    progress.Close();
                    prompt.Info(e.what(), "提示");
                }
            }
        }
    }
    std::error_code ec;
    fs::remove(programFolder / kIntermediateFile, ec); // before the message, as on every way out
    if (outcome == TImportOutcome::Imported)
        prompt.Info("导入成功!", "提示");
    return outcome;
}

bool TExportXML::ExportFile(TKVDataBase& db, const fs::path& file, const std::string& guidText,
                            const TProjectFacts& facts, const fs::path& programFolder, std::string* error) {
    auto lib = LoadKvbd(programFolder);
    const auto exportL = lib ? lib->Function<exchange::TExportLFn>(exchange::kExportLName) : nullptr;
    if (!exportL) {
        if (error)
            *error = "接口库不可用";
        return false;
    }
    exchange::TExteriorResult result;
    {
        exchange::TIntf<exchange::IDataPush> push(new TDataPush(db, guidText, facts));
        const std::string path = file.string();
        exportL(exchange::kContractVersion, push.get(), path.c_str(), &result);
    }
    if (result.Status != exchange::TExteriorStatus::Ok && error)
        *error = result.Message;
    return result.Status == exchange::TExteriorStatus::Ok;
}

} // namespace kv
