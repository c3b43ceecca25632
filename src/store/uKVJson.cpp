#include "store/uKVJson.h"

#include "platform/FileSystem.h"
#include "core/u_PublicFun.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <limits>

namespace kv {
namespace {

using Json = nlohmann::ordered_json;

Json FieldToJson(const std::uint8_t* rec, const TFieldDef& f) {
    const TFieldValue v = GetField(rec, f);
    if (auto* g = std::get_if<TGuidBytes>(&v))
        return GuidToString(*g);
    if (auto* i = std::get_if<std::int32_t>(&v))
        return *i;
    if (auto* d = std::get_if<double>(&v)) {
        if (!std::isfinite(*d))
            return nullptr;
        // Whole numbers print without a fraction (the empty marker reads
        // -2147483648); -0.0 keeps its sign.
        if (std::trunc(*d) == *d && std::fabs(*d) < 9.0e15 && !(*d == 0 && std::signbit(*d)))
            return static_cast<std::int64_t>(*d);
        return *d;
    }
    if (auto* b = std::get_if<bool>(&v))
        return *b;
    return std::get<std::string>(v);
}

Json RowToJson(const TDataItem& item) {
    Json row = Json::object();
    for (const TFieldDef& f : item.Layout().fields)
        if (!f.Internal())
            row[std::string(f.Key())] = FieldToJson(item.Data(), f);
    if (auto* bill = dynamic_cast<const TFBFXDataItem*>(&item)) {
        Json fees = Json::array(), norms = Json::array();
        for (int i = 0; i < bill->FeeLines.Count(); ++i)
            fees.push_back(RowToJson(*bill->FeeLines.Item(i)));
        for (int i = 0; i < bill->NormContents.Count(); ++i)
            norms.push_back(RowToJson(*bill->NormContents.Item(i)));
        row["FeeLines"] = std::move(fees);
        row["NormContents"] = std::move(norms);
    }
    return row;
}

Json ListToJson(const TDataList& list) {
    Json rows = Json::array();
    for (int i = 0; i < list.Count(); ++i)
        rows.push_back(RowToJson(*list.Item(i)));
    return rows;
}

[[noreturn]] void Bad(const std::string& where, const std::string& what) {
    throw std::invalid_argument(where + "：" + what);
}

void ListFromJson(TDataList& list, const Json& rows, const std::string& where);

void RowFromJson(TDataList& list, TDataItem& item, const Json& row, const std::string& where) {
    if (!row.is_object())
        Bad(where, "应为对象");
    for (const auto& [key, value] : row.items()) {
        if (key == "FeeLines" || key == "NormContents") {
            auto* bill = dynamic_cast<TFBFXDataItem*>(&item);
            if (!bill)
                Bad(where, "此表没有" + key);
            ListFromJson(key == "FeeLines" ? static_cast<TDataList&>(bill->FeeLines)
                                           : static_cast<TDataList&>(bill->NormContents),
                         value, where + "." + key);
            continue;
        }
        const TFieldDef* f = nullptr;
        for (const TFieldDef& candidate : list.Layout().fields)
            if (!candidate.Internal() && candidate.Key() == key)
                f = &candidate;
        if (!f)
            Bad(where, "未知字段“" + key + "”");
        TFieldValue v;
        if (value.is_null())
            v = std::numeric_limits<double>::quiet_NaN();
        else if (value.is_boolean())
            v = value.get<bool>();
        else if (value.is_number_integer()) {
            const auto n = value.get<std::int64_t>();
            if (f->type == TFieldType::Int &&
                (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max()))
                Bad(where, "字段“" + key + "”超出整数范围");
            v = static_cast<double>(n);
        } else if (value.is_number())
            v = value.get<double>();
        else if (value.is_string())
            v = value.get<std::string>();
        else
            Bad(where, "字段“" + key + "”的值类型不对");
        if (f->type == TFieldType::Guid && !value.is_string())
            Bad(where, "字段“" + key + "”应为 GUID 文本");
        try {
            SetField(item.Data(), *f, v);
        } catch (const std::invalid_argument& e) {
            Bad(where, e.what());
        }
    }
}

void ListFromJson(TDataList& list, const Json& rows, const std::string& where) {
    if (!rows.is_array())
        Bad(where, "应为数组");
    list.Clear();
    int n = 0;
    for (const Json& row : rows) {
        auto item = list.CreateItem();
        RowFromJson(list, *item, row, where + "[" + std::to_string(n++) + "]");
        list.Append(std::move(item));
    }
}

} // namespace

void RowsFromJson(TDataList& list, std::string_view jsonArray, const std::string& where) {
    Json rows;
    try {
        rows = Json::parse(jsonArray);
    } catch (const Json::parse_error& e) {
        throw std::invalid_argument(std::string("JSON 格式错误：") + e.what());
    }
    ListFromJson(list, rows, where);
}

std::string ContainerToJson(TKVDataBase& db, std::string_view table, int indent) {
    Json out = Json::object();
    if (!table.empty()) {
        const TTableDef* t = FindTable(table);
        if (!t)
            throw std::invalid_argument("未知的数据表“" + std::string(table) + "”");
        out[t->code] = ListToJson(db.List(t->id));
    } else {
        for (const auto& t : TableCatalogue())
            out[t.code] = ListToJson(db.List(t.id));
    }
    return out.dump(indent, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::vector<TTableId> ContainerFromJson(TKVDataBase& db, std::string_view text) {
    Json in;
    try {
        in = Json::parse(text);
    } catch (const Json::parse_error& e) {
        throw std::invalid_argument(std::string("JSON 格式错误：") + e.what());
    }
    if (!in.is_object())
        throw std::invalid_argument("JSON 顶层应为对象");
    for (const auto& [key, value] : in.items())
        if (!FindTable(key) || FindTable(key)->code != key)
            throw std::invalid_argument("未知的数据表“" + key + "”");
    std::vector<TTableId> present;
    for (const auto& t : TableCatalogue()) {
        auto it = in.find(t.code);
        if (it == in.end())
            continue;
        ListFromJson(db.List(t.id), *it, t.code);
        present.push_back(t.id);
    }
    return present;
}

void BuildContainerFromJson(const std::filesystem::path& file, std::string_view json) {
    // Fill the lists first so that bad JSON leaves no file behind.
    const std::filesystem::path temp = file.string() + ".building";
    std::error_code ec;
    std::filesystem::remove(temp, ec);
    try {
        TKVDataBase db(temp);
        const auto present = ContainerFromJson(db, json);
        std::vector<TFileIO::TTableRef> refs;
        for (TTableId id : present)
            refs.push_back({TableDef(id).code, &db.List(id)});
        db.FileIO().SaveTables(refs);
    } catch (...) {
        std::filesystem::remove(temp, ec);
        throw;
    }
    // The container is already on disk (SaveTables flushed it); the rename
    // puts it in place and makes that durable.
    if (!platform::ReplaceFile(temp, file)) {
        std::filesystem::remove(temp, ec);
        throw std::runtime_error("无法写入文件" + file.string());
    }
}

} // namespace kv
