#pragma once
// The commands "导入标准接口数据" and "导出标准接口数据" after their dialogs:
// the project window and the command line run the same steps here and
// differ only in how grids are written back and reloaded.

#include "exchange/u_ImportXML.h"
#include "shell/project/u_Workspace.h"
#include "core/u_Global.h"

#include <filesystem>
#include <functional>

namespace kv {

struct TExchangeContext {
    TProjectWorkspace& workspace;
    bool tenderSide;
    TProgramSettings settings;
    IUserPrompt& prompt;
    IProgressWindow& progress;
    // Writes what the user edited back into the tables (nothing without a
    // window). With a window the project is saved before an import, so that
    // it starts from what the user sees; without one nothing was edited,
    // and the files change only when an import succeeds.
    std::function<void()> saveGrids;
    // Shows the tables again after they changed.
    std::function<void()> loadGrids;
};

// The file dialog of the import for this side: default extension and filter.
struct TImportFileFilter {
    const char* extension;
    const char* filter;
};
TImportFileFilter ImportFileFilter(bool tenderSide);

// Imports `chosen` into sub-project `subProject`: decrypted copy zbjm.xml,
// the bill GUID read beforehand and stored (tender side) once the import
// went through, the project saved before and reloaded after. False when it
// stopped before importing (with its message) or the file was refused; the
// work folder is then as it was after the save.
bool ImportStandardFile(TExchangeContext& c, int subProject, const std::filesystem::path& chosen);

// Writes every sub-project as "<i>-<name>.XML" into `folder`, asking before
// overwriting (unless `overwrite`). The number of files written.
int ExportStandardFiles(TExchangeContext& c, const std::filesystem::path& folder, bool overwrite = false);

// The bill GUID of a standard interface file: GUID, else Guid, of the first
// attribute item; empty when there is none.
std::string ReadBillGuid(const std::filesystem::path& file);

} // namespace kv
