#pragma once
// kvbd-cli evaluate: the bill items and main materials that take part in
// the bid evaluation, listed and marked as the evaluation window does.

#include "shell/project/u_Workspace.h"

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace kv::cli {

// evaluate --project DIR --list [--sub N] [--json]: every row taking part,
// by sub-project and table, with its mark. --mark UID... / --unmark UID...
// sets the marks of the rows of those UIDs (in every sub-project, or only in
// --sub N) through the window's working copies in `scratchFolder` and their
// write-back, then saves the sub-projects that changed. A UID that no row
// taking part has is refused before anything is written.
int EvaluateCommand(const std::vector<std::string>& positional,
                    const std::map<std::string, std::string>& options, TProjectWorkspace& ws,
                    const std::filesystem::path& scratchFolder, std::ostream& out);

} // namespace kv::cli
