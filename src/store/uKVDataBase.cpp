#include "store/uKVDataBase.h"

namespace kv {

TKVDataBase::TKVDataBase(const std::filesystem::path& fileName) {
    std::error_code ec;
    if (std::filesystem::exists(fileName, ec))
        fileIO_ = std::make_unique<TFileIO>(fileName);
    else
        fileIO_ = TFileIO::Create(fileName);

    using T = TTableId;
    const std::pair<T, TDataList*> lists[] = {
        {T::JBXX, &JBXX},   {T::FLSZ, &FLSZ},   {T::GCHZ, &GCHZ},     {T::QTXM, &QTXM},
        {T::LXXM, &LXXM},   {T::JZGC, &JZGC},   {T::JDGC, &JDGC},     {T::JSGC, &JSGC},
        {T::CSXM, &CSXM},   {T::ZYCL, &ZYCL},   {T::CJHZ, &CJHZ},     {T::JGCL, &JGCL},
        {T::JGJX, &JGJX},   {T::PHB, &PHB},     {T::PHBCL, &PHBCL},   {T::JXTB, &JXTB},
        {T::JXTBCL, &JXTBCL}, {T::FDJ, &FDJ},   {T::SDJ, &SDJ},       {T::DDJ, &DDJ},
        {T::SSL, &SSL},     {T::SSLGX, &SSLGX}, {T::QTZYXM, &QTZYXM},
    };
    for (const auto& [id, list] : lists) {
        byId_[static_cast<int>(id)] = list;
        list->SetDisplayName(TableDef(id).code);
    }
}

TKVDataBase::~TKVDataBase() = default;

TDataList& TKVDataBase::List(TTableId id) {
    return *byId_[static_cast<int>(id)];
}

const TDataList& TKVDataBase::List(TTableId id) const {
    return *byId_[static_cast<int>(id)];
}

TDataList* TKVDataBase::ListByCode(std::string_view code) {
    const TTableDef* t = FindTable(code);
    return t ? &List(t->id) : nullptr;
}

bool TKVDataBase::TableOf(const TDataList& list, TTableId& id) const {
    for (int i = 0; i < kTableCount; ++i)
        if (byId_[i] == &list) {
            id = static_cast<TTableId>(i);
            return true;
        }
    return false;
}

std::vector<TFileIO::TTableRef> TKVDataBase::AllTables() {
    std::vector<TFileIO::TTableRef> refs;
    for (const auto& t : TableCatalogue())
        refs.push_back({t.code, &List(t.id)});
    return refs;
}

void TKVDataBase::LoadAll() {
    fileIO_->LoadTables(AllTables());
}

void TKVDataBase::LoadTable(TDataList& list) {
    TTableId id;
    if (TableOf(list, id))
        fileIO_->LoadTable(TableDef(id).code, list);
}

void TKVDataBase::SaveAll(const TSaveProgress& progress) {
    int done = 0;
    fileIO_->SaveTables(AllTables(), [&](int index) {
        if (progress)
            progress(++done, kTableCount, TableCatalogue()[index].saveText);
    });
}

void TKVDataBase::SaveTable(TDataList& list) {
    TTableId id;
    if (TableOf(list, id))
        fileIO_->SaveTable(TableDef(id).code, list);
}

} // namespace kv
