#pragma once
// What the two exports of the interface library do, callable in-process;
// the shared library wraps them in its C entry points.

#include "exchange/u_Interfaces.h"

#include <filesystem>
#include <string>

namespace kv::library {

// Import: unites `file` with the project behind `push` in a fresh
// IOTemp.db in `folder` (empty: the library folder) and hands back the
// import object. A refusal reports Refused with its message, any other
// error Failed; then nothing is handed back and no database is left. Rows
// the database refused are counted in the result, the first named; the
// import object is handed back all the same, the caller decides.
void RunExterior(exchange::I_Exterior** out, exchange::IDataPush* push, const std::string& file,
                 const std::string& basis, const std::string& projectGuid, bool tenderSide,
                 exchange::TExteriorResult& result, const std::filesystem::path& folder = {});

// Export: writes the sub-project behind `push` to `file`. A build that
// fails is logged ("Build: ...") and reported as Failed; no file is left.
void RunExportL(exchange::IDataPush* push, const std::string& file, exchange::TExteriorResult& result,
                const std::filesystem::path& folder = {});

} // namespace kv::library
