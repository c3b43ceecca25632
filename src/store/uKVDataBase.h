#pragma once
// The 23 tables of one sub-project over its container file.

#include "store/uKVData.h"
#include "store/uKVFileIO.h"

#include <array>
#include <functional>
#include <memory>

namespace kv {

// Progress of a save: (position, total, text).
using TSaveProgress = std::function<void(int, int, const std::string&)>;

class TKVDataBase {
public:
    // Opens the container, or creates a new empty one (and its folder)
    // when the file does not exist. Nothing is loaded yet.
    explicit TKVDataBase(const std::filesystem::path& fileName);
    virtual ~TKVDataBase();
    TKVDataBase(const TKVDataBase&) = delete;
    TKVDataBase& operator=(const TKVDataBase&) = delete;

    virtual TJBXXDataList& JBXXList() { return JBXX; }
    // Loads every table (appending to what the lists hold).
    virtual void LoadAll();
    virtual void LoadTable(TDataList& list);
    // Saves every table with one rewrite of the container.
    virtual void SaveAll(const TSaveProgress& progress = {});
    virtual void SaveTable(TDataList& list);

    TDataList& List(TTableId id);
    const TDataList& List(TTableId id) const;
    // The table of a code (table or module code); null when unknown.
    TDataList* ListByCode(std::string_view code);
    // The table id of one of this database's lists; false when it is none.
    bool TableOf(const TDataList& list, TTableId& id) const;
    TFBFXDataList& Bill(TTableId id) { return static_cast<TFBFXDataList&>(List(id)); }

    const TFileIO& FileIO() const { return *fileIO_; }

    // The lists, in the order the database creates them.
    TJBXXDataList JBXX;
    TFeeCalDataList FLSZ;
    TPHBCalDataList PHB;
    TPHBCLDataList PHBCL;
    TConstructDataList JXTB;
    TConstructCLDataList JXTBCL;
    TOOUnitDataList GCHZ, QTXM, LXXM;
    TFBFXDataList JZGC, JDGC, JSGC, CSXM;
    TRCJUnitDataList ZYCL, CJHZ, JGCL, JGJX;
    TFSDDataList FDJ, SDJ, DDJ;
    TSSLDataList SSL;
    TSSLGXDataList SSLGX;
    TQTZYXMDataList QTZYXM;

private:
    std::vector<TFileIO::TTableRef> AllTables();
    std::unique_ptr<TFileIO> fileIO_;
    std::array<TDataList*, kTableCount> byId_{};
};

} // namespace kv
