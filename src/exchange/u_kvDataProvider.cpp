#include "exchange/u_kvDataProvider.h"

#include "core/u_Codec.h"
#include "core/u_PublicFun.h"

namespace kv {

namespace {

exchange::TFieldValue ExchangeValue(const kv::TFieldValue& v) {
    if (const auto* g = std::get_if<TGuidBytes>(&v))
        return GuidToString(*g);
    if (const auto* i = std::get_if<std::int32_t>(&v))
        return *i;
    if (const auto* d = std::get_if<double>(&v))
        return *d;
    if (const auto* b = std::get_if<bool>(&v))
        return *b;
    return std::get<std::string>(v);
}

bool IsBill(TTableId t) {
    return t == TTableId::JZGC || t == TTableId::JDGC || t == TTableId::JSGC || t == TTableId::CSXM;
}

// Sets one field; false when the data set lacks it or cannot take the value.
bool SetField(exchange::TDataSet& ds, std::string_view name, exchange::TFieldValue value) {
    if (ds.FieldIndex(name) < 0)
        return false;
    try {
        ds.SetField(name, std::move(value));
        return true;
    } catch (const exchange::EDataSetError&) {
        return false;
    }
}

} // namespace

TDataProvider::TDataProvider(TKVDataBase& db, std::string guidText, TProjectFacts facts, bool saveFirst)
    : db_(db), guidText_(std::move(guidText)), facts_(std::move(facts)) {
    if (saveFirst)
        db_.SaveAll();
}

std::int32_t TDataProvider::GetProjInfo(exchange::TProjInfo& info) {
    TGuid guid;
    info.GUID = !guidText_.empty() && StringToGuid(guidText_, guid) ? guid : NewGuid();
    info.Name = GbkToUtf8(CutGbk(Utf8ToGbk(facts_.name), 255));
    info.ContractNo.clear();
    for (int i = 0; i < db_.JBXX.Count(); ++i)
        if (db_.JBXX.Items(i)->R().Variable.Raw() == "JBXX_GCSX_HTBH") {
            info.ContractNo = std::get<std::string>(db_.JBXX.Item(i)->Get("Content"));
            break;
        }
    info.Basis = facts_.basis;
    return 0;
}

std::int32_t TDataProvider::GetAttributes(exchange::TDataSet* ds) {
    if (!ds)
        return exchange::kProviderNoDataSet;
    bool failed = false;
    const auto row = [&](std::int32_t handle, std::string content, std::string variable) {
        ds->Append();
        failed |= !SetField(*ds, "Handle", handle);
        failed |= !SetField(*ds, "Content", std::move(content));
        failed |= !SetField(*ds, "Variable", std::move(variable));
        ds->Post();
    };
    const TJBXXDataList& jbxx = db_.JBXX;
    for (int i = 0; i < jbxx.Count(); ++i)
        row(i + 1, std::get<std::string>(jbxx.Item(i)->Get("Content")),
            std::get<std::string>(jbxx.Item(i)->Get("Variable")));
    row(jbxx.Count() + 1, facts_.basis, "Basis");
    row(jbxx.Count() + 1, facts_.uniqueCode, "Guid");
    return failed ? exchange::kProviderRowFailed : exchange::kProviderOk;
}

std::int32_t TDataProvider::Copy(TTableId table, exchange::TDataSet* ds) {
    if (!ds)
        return exchange::kProviderNoDataSet;
    const TDataList& list = db_.List(table);
    // The exchanged fields of the table; the lock stays in the program.
    std::vector<const TFieldDef*> fields;
    for (const TFieldDef& f : list.Layout().fields)
        if (*f.exchange && std::string_view(f.exchange) != "FlagLock")
            fields.push_back(&f);
    const bool bill = IsBill(table);
    bool failed = false;
    for (int i = 0; i < list.Count(); ++i) {
        const std::uint8_t* record = list.Item(i)->Data();
        ds->Append();
        failed |= !SetField(*ds, "Handle", i + 1);
        // A field the data set lacks, or a value it cannot take, fails the
        // row but not the fields after it.
        for (const TFieldDef* f : fields)
            failed |= !SetField(*ds, f->exchange, ExchangeValue(GetField(record, *f)));
        if (bill) {
            // The upper limits travel a second time as the control prices.
            const TDataItem& item = *list.Item(i);
            failed |= !SetField(*ds, "BRate", ExchangeValue(item.Get("ArchitecturePriceUpper")));
            failed |= !SetField(*ds, "BEquipmentRate", ExchangeValue(item.Get("EquipmentPriceUpper")));
        }
        ds->Post();
    }
    return failed ? exchange::kProviderRowFailed : exchange::kProviderOk;
}

std::int32_t TDataPush::GetProvider(exchange::IDataProvider** provider) {
    if (!provider)
        return -1;
    *provider = new TDataProvider(db_, guidText_, facts_, saveFirst_);
    (*provider)->AddRef();
    return 0;
}

} // namespace kv
