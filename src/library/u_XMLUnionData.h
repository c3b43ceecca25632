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
#include <unordered_map>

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
    void UniteBills();
    void UniteLevels();
    void UniteResources();

private:
    using Ask = std::int32_t (exchange::IDataProvider::*)(std::int32_t, exchange::TDataSet*);
    using Row = std::pair<std::vector<std::string>, std::vector<TDbValue>>;
    void Write(const char* table, Row& row);
    // Inserts values for `columns` (which start with Handle and PHandle);
    // returns the row's Handle.
    std::int32_t Insert(const char* table, const std::vector<std::string>& columns, std::vector<TDbValue>& values,
                        std::int32_t parent = 0);
    // The project's rows of one table, asked with these fields.
    exchange::TDataSet AskProject(Ask ask, std::string_view fields);

    void UniteBill(TXmlNode* table, const char* name, Ask ask, const char* title, const char* norm);
    void UniteContents(const char* table, const TXmlNode& entry, const char* resourceItem, const char* rateItem,
                       std::int32_t parent);
    const TXmlNode* ResourceSum(const std::string& code);

    TDataBaseFile& db_;
    exchange::TIntf<exchange::IDataProvider> provider_;
    TKVFileRW file_;
    std::string basis_;
    std::string projectGuid_;
    bool tenderSide_;
    TUnionSettings settings_;

    // Resource summary items by code (the first of each), built when first needed.
    std::unordered_map<std::string, const TXmlNode*> resourceSum_;
    bool resourceSumBuilt_ = false;
};

} // namespace kv::library
