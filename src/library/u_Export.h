#pragma once
// The export: builds one standard interface XML document from the rows the
// program's provider delivers for the open sub-project and saves it. Flat
// bill rows become nested titles and lists by their row type, the outline
// tables nest by their Level, every other table gets one element per row.

#include "exchange/u_Interfaces.h"

#include <filesystem>

namespace kv::library {

class TExport {
public:
    // Reads the control-price switch once. `folder` is where KVBD.ini,
    // Config.ini and KVBDLog.txt are looked up; empty means LibraryFolder().
    TExport(exchange::IDataProvider* provider, std::filesystem::path target, std::filesystem::path folder = {});

    // Builds and saves the document; any error is logged as
    // "Build: <message>" and nothing is saved (a failure of the log itself,
    // EInOutError, reaches the caller instead). Returns whether the file was
    // written: false also for a blank target, which logs nothing.
    bool Build();

private:
    exchange::TIntf<exchange::IDataProvider> provider_;
    std::filesystem::path target_;
    std::filesystem::path folder_;
    bool controlPrice_ = false; // KVBD.ini: control prices instead of limit prices on bill lists
};

} // namespace kv::library
