#pragma once
// The uniting step of an import: reads the standard interface file, checks
// that it belongs to this project and region, and writes its tables into the
// intermediate database, giving file rows that match project rows the
// project row's UID. The project itself is not changed.

#include "exchange/u_Interfaces.h"
#include "library/u_DataBaseFile.h"
#include "library/u_kvxml.h"

#include <deque>
#include <filesystem>
#include <string>
#include <unordered_map>

namespace kv::library {

// A map by text that takes string views for lookups, without copying them.
struct TTextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <class T>
using TTextMap = std::unordered_map<std::string, T, TTextHash, std::equal_to<>>;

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

    // Rows the database refused (each logged and missing), and the first of
    // them: the element it came from and why.
    int RefusedRows() const { return db_.RefusedRows(); }
    std::string FirstRefusal() const;

    // The steps, public for the tests.
    void UniteJBXX();
    void UniteFLSZ();
    void UniteBills();
    void UniteLevels();
    void UniteResources();

private:
    using Ask = std::int32_t (exchange::IDataProvider::*)(std::int32_t, exchange::TDataSet*);
    using Row = std::pair<std::vector<std::string>, std::vector<TDbValue>>;
    void Write(const char* table, Row& row, const TXmlNode& element);
    // Inserts `values`, the row of `element`, whose first two are set here
    // to the row's Handle and `parent`; returns the Handle. Without an
    // insert (a table the database lacks, logged already) the row is
    // refused. The row goes in with the database's next flush; the texts
    // kept for it are let go.
    std::int32_t Insert(const TDbInsert* insert, std::vector<TDbArg>& values, const TXmlNode& element,
                        std::int32_t parent = 0);
    // The project's rows of one table, asked with these fields.
    exchange::TDataSet AskProject(Ask ask, std::string_view fields);

    void UniteBill(TXmlNode* table, const char* name, Ask ask, const char* title, const char* norm);
    struct TContentInserts {
        const TDbInsert* resources;
        const TDbInsert* rates;
    };
    void UniteContents(const TContentInserts& inserts, const TXmlNode& entry, const char* resourceItem,
                       const char* rateItem, std::int32_t parent);
    // What a resource item takes from the summary item of its code.
    struct TResourceSum {
        std::string ordCode, name, spe, unit, resourceType;
        double price = 0, limitedPrice = 0;
    };
    const TResourceSum* ResourceSum(std::string_view code);

    TDataBaseFile& db_;
    exchange::TIntf<exchange::IDataProvider> provider_;
    TKVFileRW file_;
    std::string basis_;
    std::string projectGuid_;
    bool tenderSide_;
    TUnionSettings settings_;

    // Built when first needed: resource summary items by code (the first
    // of each), list contents by variable and norm contents by number (the
    // last of each).
    TTextMap<TResourceSum> resourceSum_;
    bool resourceSumBuilt_ = false;
    TTextMap<const TXmlNode*> listContents_;
    std::unordered_map<std::int32_t, const TXmlNode*> normContents_;
    bool contentsBuilt_ = false;
    // Unescaped texts of the row being built (see Text).
    std::deque<std::string> kept_;
    std::string firstRefusal_;
};

} // namespace kv::library
