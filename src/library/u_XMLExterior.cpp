#include "library/u_XMLExterior.h"

#include <limits>
#include <strings.h>

namespace kv::library {

namespace {

exchange::TFieldValue FieldValue(const TDbValue& v) {
    if (const auto* n = std::get_if<std::int64_t>(&v)) {
        if (*n >= std::numeric_limits<std::int32_t>::min() && *n <= std::numeric_limits<std::int32_t>::max())
            return static_cast<std::int32_t>(*n);
        return static_cast<double>(*n);
    }
    if (const auto* d = std::get_if<double>(&v))
        return *d;
    if (const auto* b = std::get_if<bool>(&v))
        return *b;
    if (const auto* s = std::get_if<std::string>(&v))
        return *s;
    return std::monostate{};
}

} // namespace

void CopyRows(TDataBaseFile& db, std::string_view table, std::optional<std::int32_t> parent, TDataSet& ds) {
    auto query = db.OpenTable(table, parent);
    // Which column feeds which field, worked out once.
    std::vector<std::pair<std::string, int>> map;
    for (int f = 0; f < ds.FieldCount(); ++f) {
        const std::string& name = ds.Field(f).name;
        if (strcasecmp(name.c_str(), "RECID") == 0)
            continue;
        const int column = query->ColumnIndex(name);
        if (column < 0)
            throw exchange::EDataSetError("数据表" + std::string(table) + "没有字段" + name);
        map.emplace_back(name, column);
    }
    while (query->Next()) {
        ds.Append();
        for (const auto& [name, column] : map)
            ds.SetField(name, FieldValue(query->Value(column)));
        ds.Post();
    }
}

TXMLExterior::TXMLExterior(const std::filesystem::path& path)
    : db_(std::make_unique<TDataBaseFile>(path)), path_(path) {}

TXMLExterior::~TXMLExterior() {
    db_.reset();
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

std::int32_t TXMLExterior::Copy(std::string_view table, std::optional<std::int32_t> parent, TDataSet& ds) {
    try {
        CopyRows(*db_, table, parent, ds);
        lastError_.clear();
        return 0;
    } catch (const std::exception& e) {
        lastError_ = e.what();
        return -1;
    }
}

} // namespace kv::library
