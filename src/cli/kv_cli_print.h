#pragma once
// kvbd-cli print-all: the one bookmarked PDF of a tender or bid, as the
// generation of the tender or bid file assembles it.

#include "cli/kv_cli_reports.h"
#include "core/u_Global.h"
#include "core/u_Prompt.h"

namespace kv::cli {

// print-all --project DIR --out FILE.pdf [--json]: assembles the PDF and
// prints its outline (each bookmark's level, page and title; with --json
// {"pages": N, "outline": [{"title", "level", "page"}, ...]}). Needs a GUI
// application for the fonts.
int PrintAllCommand(const TReportCommandArgs& args, TProjectWorkspace& ws, const TFolders& folders, bool tenderSide,
                    IUserPrompt& prompt, std::ostream& out);

} // namespace kv::cli
