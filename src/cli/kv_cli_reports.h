#pragma once
// kvbd-cli commands over the report classes: the data sets a class fills,
// and a template rendered with them.

#include "shell/project/u_Workspace.h"

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace kv::cli {

// The command line after the global options: the command and its operands,
// and "--name value" options ("1" for flags).
struct TReportCommandArgs {
    const std::vector<std::string>& positional;
    const std::map<std::string, std::string>& options;
};

// dataset NAME --project DIR [--sub N] [--json]: the rows of every data set
// the registry's class NAME fills from the sub-project (1 unless --sub), in
// order; with --json one object of data sets, each a list of rows keyed by
// field name.
int DataSetCommand(const TReportCommandArgs& args, TProjectWorkspace& ws, std::ostream& out);

// render TEMPLATE.fr3 --project DIR [--sub N] --out FILE.pdf [--dataset NAME]:
// the template filled by the class that its ".rpm" names, or the class
// --dataset names. Needs a GUI application for the fonts.
int RenderReportCommand(const TReportCommandArgs& args, TProjectWorkspace& ws, std::ostream& out);

} // namespace kv::cli
