#pragma once
// The program's two calls into the interface library KVBD: each loads the
// library from the program folder, runs one export over one sub-project and
// unloads it again. Nothing of the library outlives a call.

#include "exchange/u_Import.h"
#include "exchange/u_kvDataProvider.h"
#include "core/u_Prompt.h"

#include <filesystem>
#include <string>

namespace kv {

enum class TImportOutcome {
    Imported,  // "导入成功!" was shown
    Refused,   // the file was refused; its message was shown
    NoLibrary, // the library or its export is missing: nothing happened
};

class TImportXML {
public:
    // Imports the (decrypted) standard interface file into `db`. Other
    // errors than a refusal leave after the clean-up. The intermediate
    // database is gone afterwards in every case.
    static TImportOutcome ImportFile(TKVDataBase& db, const std::filesystem::path& file, TPrjAttri& attributes,
                                     const TProjectFacts& facts, const TImportSettings& settings,
                                     const std::filesystem::path& programFolder, IUserPrompt& prompt,
                                     IProgressWindow& progress);
};

class TExportXML {
public:
    // Writes `db` as a standard interface file. False with `error` set
    // when the library is missing or the export failed (no file then).
    static bool ExportFile(TKVDataBase& db, const std::filesystem::path& file, const std::string& guidText,
                           const TProjectFacts& facts, const std::filesystem::path& programFolder,
                           std::string* error = nullptr);
};

} // namespace kv
