#pragma once
// Import of the exchanged tables into a sub-project. After the interface
// library has filled the intermediate database, TImport copies its tables
// into the sub-project, table by table: a preparation class (TPerpare
// family) clears or blanks the project table, then an assignment class
// (TAssgin family) reads the intermediate rows through I_Exterior and
// updates or adds records. Rows are matched by UID; a record's FlagLock
// decides whether the import may overwrite it. The tender side builds its
// tables from a bill file; the bid side fills prices into the bill it
// received and takes its resource tables from the pricing file.

#include "exchange/u_Interfaces.h"
#include "shell/project/u_PrjAttri.h"
#include "core/u_Global.h"
#include "store/uKVDataBase.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kv {

struct TImportSettings {
    bool TenderSide = false;
    TSetSettings Set;      // IsImportQDUnitPrice, NeedZBImportSXX, NeedZBImportBDJ, FLSZ_ZY
    bool LockHang = false; // Config.ini [Other] LockHang
};

// May the import overwrite a row with this FlagLock?
// Tender side: 1, 3, 11 to 20 and -1; bid side: 2, 3, 6 to 10 and -1.
bool IsImportable(std::int32_t flagLock, bool tenderSide);

// One table read of the import object.
using TExteriorGetter = std::int32_t (exchange::I_Exterior::*)(std::int32_t parent, exchange::TDataSet& ds);

// ---- preparation -------------------------------------------------------------------------------

// The family's default empties the table on both sides; members that keep
// rows on the bid side declare their own PrepareTable.
class TPerpare {
public:
    static void PrepareTable(TDataList& list, bool tenderSide);
};

class TJBXXPerpare : public TPerpare {
public:
    // Tender side: every Content emptied; with `lockHang` the JBXX_TB_ZLMB
    // row keeps its Content. Bid side: nothing.
    static void PrepareTable(TDataList& list, bool tenderSide, bool lockHang = false);
};

#define KV_PERPARE(Name)                                                                          \
    class Name : public TPerpare {                                                                \
    public:                                                                                       \
        static void PrepareTable(TDataList& list, bool tenderSide);                               \
    };
KV_PERPARE(TFBFXPerpare) // bid side: norm and norm-fee rows (and rows without a type) deleted
KV_PERPARE(TQTXMPerpare) // bid side: importable rows lose quantity, price and total
KV_PERPARE(TGCHZPerpare) // bid side: totals 0
KV_PERPARE(TZYCLPerpare) // bid side: quantity, price and limited price 0
KV_PERPARE(TJGCLPerpare) // bid side: quantity and budget price 0
#undef KV_PERPARE

class TJGJXPerpare : public TZYCLPerpare {};
class TLXXMPerpare : public TPerpare {};
class TPHBPerpare : public TPerpare {};
class TPHBCLPerpare : public TPerpare {};
class TJXTBPerpare : public TPerpare {};
class TJXTBCLPerpare : public TPerpare {};
class TFDJPerpare : public TPerpare {};
class TSDJPerpare : public TPerpare {};
class TDDJPerpare : public TPerpare {};
class TSSLPerpare : public TPerpare {};
class TSSLGXPerpare : public TPerpare {};
class TRCJHZPerpare : public TPerpare {};
class TFeePerpare : public TPerpare {};

// ---- assignment --------------------------------------------------------------------------------

class TAssgin {
public:
    // Reads one intermediate table (the rows under `parent`) into a data set
    // with `fields` (short form of TDataSet::AddFields). A failed read
    // throws std::runtime_error with the import object's LastError.
    static exchange::TDataSet Read(exchange::I_Exterior& exterior, TExteriorGetter get, std::string_view fields,
                                   std::int32_t parent = 0);
};

class TJBXXAssgin : public TAssgin {
public:
    // On the tender side the Basis and GUID rows of the file (rows the
    // project does not have) set the pricing basis and unique code of
    // `attributes`.
    static void AssignTable(TDataList& list, exchange::I_Exterior& exterior, const TImportSettings& settings,
                            TPrjAttri& attributes);
};

class TFBFXAssgin : public TAssgin {
public:
    // `kind`: 0 building works, 1 electromechanical, 2 metal structure,
    // 3 measures.
    static void AssignTable(TFBFXDataList& list, exchange::I_Exterior& exterior, const TImportSettings& settings,
                            int kind);
};

#define KV_ASSGIN(Name)                                                                           \
    class Name : public TAssgin {                                                                 \
    public:                                                                                       \
        static void AssignTable(TDataList& list, exchange::I_Exterior& exterior,                  \
                                const TImportSettings& settings);                                 \
    };
KV_ASSGIN(TQTXMAssgin)
KV_ASSGIN(TLXXMAssgin)
KV_ASSGIN(TGCHZAssgin)
KV_ASSGIN(TZYCLAssgin)
KV_ASSGIN(TJGCLAssgin)
KV_ASSGIN(TJGJXAssgin)
KV_ASSGIN(TPHBAssgin)
KV_ASSGIN(TPHBCLAssgin)
KV_ASSGIN(TJXTBAssgin)
KV_ASSGIN(TJXTBCLAssgin)
KV_ASSGIN(TFDJAssgin)
KV_ASSGIN(TSDJAssgin)
KV_ASSGIN(TDDJAssgin)
KV_ASSGIN(TSSLAssgin)
KV_ASSGIN(TSSLGXAssgin)
KV_ASSGIN(TRCJHZAssgin)
KV_ASSGIN(TFeeAssgin)
#undef KV_ASSGIN

// ---- the import --------------------------------------------------------------------------------

class TImport {
public:
    // `attributes` receives the pricing basis and unique code found in the
    // file (tender side). `progress` gets the progress texts.
    TImport(TKVDataBase& db, exchange::I_Exterior& exterior, TPrjAttri& attributes, TImportSettings settings,
            std::function<void(const std::string&)> progress = {});

    // Prepares and assigns every table in order. A failed read throws
    // std::runtime_error, a refused row EImportException; either way the
    // tables and the attributes are put back as they were before the call.
    void Run();

private:
    void RunTables();
    void Say(const char* text) const;

    TKVDataBase& db_;
    exchange::I_Exterior& exterior_;
    TPrjAttri& attributes_;
    TImportSettings settings_;
    std::function<void(const std::string&)> progress_;
};

} // namespace kv
