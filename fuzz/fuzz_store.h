#pragma once
// The round trip of a sub-project's tables for the fuzz targets: what was
// loaded or imported is saved, loaded again from the container and must come
// back as the same rows, byte for byte (nested fee lines and norms included).

#include "fuzz_util.h"
#include "store/uKVDataBase.h"

#include <cstring>
#include <string>

namespace kv::fuzz {

inline bool SameRecords(const TDataList& a, const TDataList& b, std::string& where) {
    if (a.Count() != b.Count() || a.Layout().size != b.Layout().size) {
        where = a.DisplayName() + ": " + std::to_string(a.Count()) + " rows, " + std::to_string(b.Count()) +
                " after saving";
        return false;
    }
    for (int i = 0; i < a.Count(); ++i)
        if (std::memcmp(a.Item(i)->Data(), b.Item(i)->Data(), a.Layout().size) != 0) {
            where = a.DisplayName() + ": row " + std::to_string(i) + " changed by saving";
            return false;
        }
    return true;
}

inline bool SameRows(const TDataList& a, const TDataList& b, std::string& where) {
    if (!SameRecords(a, b, where))
        return false;
    const auto* bill = dynamic_cast<const TFBFXDataList*>(&a);
    if (!bill)
        return true;
    const auto& other = static_cast<const TFBFXDataList&>(b);
    for (int i = 0; i < bill->Count(); ++i)
        if (!SameRecords(bill->Items(i)->FeeLines, other.Items(i)->FeeLines, where) ||
            !SameRecords(bill->Items(i)->NormContents, other.Items(i)->NormContents, where))
            return false;
    return true;
}

// Saves `db` (every table, one rewrite of its container), loads the
// container into a second database and stops the run when a row differs.
// Neither step may fail: the file is the program's own.
inline void ExpectSaveAndLoadKeepRows(TKVDataBase& db) {
    try {
        db.SaveAll();
    } catch (const EStoreError& e) {
        Broken(std::string("tables that loaded cannot be saved: ") + e.what());
    }
    TKVDataBase again(db.FileIO().FileName());
    try {
        again.LoadAll();
    } catch (const EStoreError& e) {
        Broken(std::string("a container the program saved does not load: ") + e.what());
    }
    std::string where;
    for (int t = 0; t < kTableCount; ++t)
        if (!SameRows(db.List(static_cast<TTableId>(t)), again.List(static_cast<TTableId>(t)), where))
            Broken("saving and loading changed the tables: " + where);
}

} // namespace kv::fuzz
