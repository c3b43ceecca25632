#pragma once
// The uniting step of an import: reads the standard interface file, checks
// that it belongs to this project and region, and writes its tables into the
// intermediate database, giving file rows that match project rows the
// project row's UID. The project itself is not changed.

#include "exchange/u_Interfaces.h"
#include "library/u_DataBaseFile.h"
#include "library/u_kvxml.h"

#include <filesystem>
#include <string>

namespace kv::library {

struct TUnionSettings {
    bool HasBRate = false; // KVBDDLL.ini
    std::string Area;      // Config.ini [Other] Area
};

class TXMLUnionData {
public:
    // Loads the document; a file that cannot be read or parsed throws.
    TXMLUnionData(TDataBaseFile& db, exchange::IDataProvider* provider, const std::filesystem::path& file,
                  std::string basis, std::string projectGuid, bool tenderSide, TUnionSettings settings);

    // Every step in order; an error is logged as "Union: ..." and raised
    // again, the refusals as EImportException.
    void Unite();

    // The steps, public for the tests.
    void UniteJBXX();
    void UniteFLSZ();

private:
    using Row = std::pair<std::vector<std::string>, std::vector<TDbValue>>;
    void Write(const char* table, Row& row);

    TDataBaseFile& db_;
    exchange::TIntf<exchange::IDataProvider> provider_;
    TKVFileRW file_;
    std::string basis_;
    std::string projectGuid_;
    bool tenderSide_;
    TUnionSettings settings_;
};

} // namespace kv::library
