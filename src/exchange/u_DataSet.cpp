#include "exchange/u_DataSet.h"

#include "core/u_Codec.h"
#include "core/u_PublicFun.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <strings.h>

namespace kv::exchange {

namespace {

// A finite decimal number.
bool ParseFinite(std::string_view text, double& out) { return ParseDouble(text, out) && std::isfinite(out); }

std::int32_t ToInt32(double v, std::string_view field) {
    const double r = std::round(v);
    if (!(r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max()))
        throw EDataSetError("字段" + std::string(field) + "的值超出整数范围");
    return static_cast<std::int32_t>(r);
}

} // namespace

void TDataSet::AddField(std::string name, TFieldType type, int size) {
    if (FieldIndex(name) >= 0)
        throw EDataSetError("字段" + name + "重复");
    fields_.push_back({std::move(name), type, size});
    for (auto& row : rows_)
        row.emplace_back();
}

void TDataSet::AddFields(std::string_view list) {
    while (!list.empty()) {
        const size_t comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        const size_t colon = item.find(':');
        if (colon == std::string_view::npos || colon + 1 >= item.size())
            throw EDataSetError("字段定义" + std::string(item) + "不完整");
        const std::string_view kind = item.substr(colon + 1);
        TFieldType type = TFieldType::String;
        int size = 0;
        switch (kind[0]) {
        case 'i': type = TFieldType::Integer; break;
        case 'f': type = TFieldType::Float; break;
        case 'b': type = TFieldType::Boolean; break;
        case 'm': type = TFieldType::Memo; break;
        case 't': size = std::atoi(std::string(kind.substr(1)).c_str()); break;
        default: throw EDataSetError("字段定义" + std::string(item) + "的类型未知");
        }
        AddField(std::string(item.substr(0, colon)), type, size);
    }
}

int TDataSet::FieldIndex(std::string_view name) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].name == name)
            return static_cast<int>(i);
    return -1;
}

int TDataSet::Require(std::string_view name) const {
    const int i = FieldIndex(name);
    if (i < 0)
        throw EDataSetError("数据集没有字段" + std::string(name));
    return i;
}

void TDataSet::Append() {
    editing_.assign(fields_.size(), TFieldValue{});
    appending_ = true;
}

TFieldValue TDataSet::Convert(const TFieldDef& f, TFieldValue v) const {
    if (std::holds_alternative<std::monostate>(v))
        return v;
    const auto bad = [&] { return EDataSetError("字段" + f.name + "的值无效"); };
    switch (f.type) {
    case TFieldType::Integer:
        if (auto* d = std::get_if<double>(&v))
            return ToInt32(*d, f.name);
        if (auto* b = std::get_if<bool>(&v))
            return std::int32_t{*b ? 1 : 0};
        if (auto* s = std::get_if<std::string>(&v)) {
            double d = 0;
            if (!ParseFinite(*s, d))
                throw bad();
            return ToInt32(d, f.name);
        }
        return v;
    case TFieldType::Float:
        if (auto* i = std::get_if<std::int32_t>(&v))
            return static_cast<double>(*i);
        if (auto* b = std::get_if<bool>(&v))
            return *b ? 1.0 : 0.0;
        if (auto* s = std::get_if<std::string>(&v)) {
            double d = 0;
            if (!ParseFinite(*s, d))
                throw bad();
            return d;
        }
        return v;
    case TFieldType::Boolean:
        if (auto* i = std::get_if<std::int32_t>(&v))
            return *i != 0;
        if (auto* d = std::get_if<double>(&v))
            return *d != 0;
        if (auto* s = std::get_if<std::string>(&v)) {
            if (strcasecmp(s->c_str(), "true") == 0 || *s == "1")
                return true;
            if (strcasecmp(s->c_str(), "false") == 0 || *s == "0" || s->empty())
                return false;
            throw bad();
        }
        return v;
    case TFieldType::String:
    case TFieldType::Memo: {
        std::string text;
        if (auto* i = std::get_if<std::int32_t>(&v))
            text = std::to_string(*i);
        else if (auto* d = std::get_if<double>(&v))
            text = FloatToStr(*d);
        else if (auto* b = std::get_if<bool>(&v))
            text = *b ? "True" : "False";
        else
            text = std::move(std::get<std::string>(v));
        if (f.type == TFieldType::String && f.size >= 0) {
            const std::string gbk = Utf8ToGbk(text);
            if (gbk.size() > static_cast<size_t>(f.size))
                text = GbkToUtf8(CutGbk(gbk, static_cast<size_t>(f.size)));
        }
        return text;
    }
    }
    return v;
}

void TDataSet::SetField(std::string_view name, TFieldValue value) {
    const int i = Require(name);
    if (!appending_)
        throw EDataSetError("数据集不在追加状态");
    editing_[static_cast<size_t>(i)] = Convert(fields_[static_cast<size_t>(i)], std::move(value));
}

void TDataSet::Post() {
    if (!appending_)
        throw EDataSetError("数据集不在追加状态");
    rows_.push_back(std::move(editing_));
    editing_.clear();
    appending_ = false;
    current_ = rows_.size() - 1;
}

const TFieldValue& TDataSet::Value(std::string_view name) const {
    const int i = Require(name);
    if (Eof())
        throw EDataSetError("数据集没有当前记录");
    return rows_[current_][static_cast<size_t>(i)];
}

std::string TDataSet::AsString(std::string_view name) const {
    const TFieldValue& v = Value(name);
    if (auto* s = std::get_if<std::string>(&v))
        return *s;
    if (auto* i = std::get_if<std::int32_t>(&v))
        return std::to_string(*i);
    if (auto* d = std::get_if<double>(&v))
        return FloatToStr(*d);
    if (auto* b = std::get_if<bool>(&v))
        return *b ? "True" : "False";
    return {};
}

double TDataSet::AsFloat(std::string_view name) const {
    const TFieldValue& v = Value(name);
    if (auto* d = std::get_if<double>(&v))
        return *d;
    if (auto* i = std::get_if<std::int32_t>(&v))
        return *i;
    if (auto* b = std::get_if<bool>(&v))
        return *b ? 1 : 0;
    if (auto* s = std::get_if<std::string>(&v)) {
        double d = 0;
        if (s->empty())
            return 0;
        if (!ParseFinite(*s, d))
            throw EDataSetError("字段" + std::string(name) + "的值不是数字：" + *s);
        return d;
    }
    return 0;
}

std::int32_t TDataSet::AsInteger(std::string_view name) const {
    const TFieldValue& v = Value(name);
    if (auto* i = std::get_if<std::int32_t>(&v))
        return *i;
    return ToInt32(AsFloat(name), name);
}

bool TDataSet::AsBoolean(std::string_view name) const {
    const TFieldValue& v = Value(name);
    if (auto* b = std::get_if<bool>(&v))
        return *b;
    if (auto* s = std::get_if<std::string>(&v))
        return std::get<bool>(Convert({std::string(name), TFieldType::Boolean, 0}, *s));
    return AsFloat(name) != 0;
}

bool TDataSet::Locate(std::string_view name, std::string_view text) {
    Require(name);
    const size_t keep = current_;
    for (current_ = 0; current_ < rows_.size(); ++current_)
        if (AsString(name) == text)
            return true;
    current_ = keep;
    return false;
}

} // namespace kv::exchange
