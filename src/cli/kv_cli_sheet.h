#pragma once
// kvbd-cli sheet: the spreadsheet export and import of the bill pages
// without the project window.

#include "shell/project/u_Workspace.h"
#include "core/u_Prompt.h"

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace kv::cli {

// sheet export --project DIR --sub N --table JZGC|JDGC|JSGC|CSXM --out FILE.xlsx
//   the bill as its page's grid shows it (GridColumns.ini of the program
//   folder) into a new .xlsx file; an existing file is replaced with --yes.
// sheet import --project DIR --sub N --table ... --file FILE --sheet NAME
//   --start S --end E --map 项目编码=A,类别=B,... --kinds 分部,清单
//   replaces the bill with the taken rows of the sheet and saves the
//   sub-project. Throws std::invalid_argument for a malformed command line.
int SheetCommand(const std::vector<std::string>& positional,
                 const std::map<std::string, std::string>& options, TProjectWorkspace& ws,
                 const std::filesystem::path& programFolder, bool tenderSide, IUserPrompt& prompt,
                 std::ostream& out);

} // namespace kv::cli
