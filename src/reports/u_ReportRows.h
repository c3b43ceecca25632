#pragma once
// Helpers of the report classes: data sets with their fields, values of
// record fields as a data set holds them, blank rows.

#include "reports/u_ReportEngine.h"
#include "core/u_PublicFun.h"
#include "store/uKVDataBase.h"

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kv::rows {

// User names by which templates refer to the data sets.
inline constexpr const char* kMain = "Dataset";
inline constexpr const char* kFeeLines = "frxDatasetDeqf";
inline constexpr const char* kNormContents = "frxDatasetDehl";
inline constexpr const char* kPriceList = "frxDatasetPrice";

inline TReportDataSet DataSet(std::string name, std::initializer_list<const char*> fields) {
    TReportDataSet ds;
    ds.name = std::move(name);
    ds.fields.assign(fields.begin(), fields.end());
    return ds;
}

// Field values: the record's value as it is stored; integers as numbers.
inline TReportValue Uid(const TGuidBytes& g) { return GuidToString(g); }
inline TReportValue Int(std::int32_t v) { return static_cast<double>(v); }
inline TReportValue Flag(std::uint8_t v) { return v != 0; }
template <std::size_t N> TReportValue Text(const SStr<N>& s) { return s.Get(); }
template <std::size_t N> TReportValue Text(const ZStr<N>& s) { return s.Get(); }
inline TReportValue Text(std::string s) { return s; }

// A row of nulls.
inline std::vector<TReportValue>& AppendBlank(TReportDataSet& ds) {
    return ds.rows.emplace_back(ds.fields.size());
}
// `count` rows of nulls, with `field` set to `value` when one is named.
inline void AppendBlanks(TReportDataSet& ds, int count, std::string_view field = {}, const TReportValue& value = {}) {
    const int f = field.empty() ? -1 : ds.FieldIndex(field);
    for (int i = 0; i < count; ++i) {
        auto& row = AppendBlank(ds);
        if (f >= 0)
            row[static_cast<std::size_t>(f)] = value;
    }
}

// A table of the sub-project; an empty one when there is no database.
template <class L> const L& TableOf(TKVDataBase* db, L TKVDataBase::*table) {
    static const L empty;
    return db ? db->*table : empty;
}

// A row kind or other code written as a whole decimal integer ("8", "-1");
// false for any other text ("清", "8 ", "").
inline bool DecimalCode(std::string_view text, int& code) {
    const char* b = text.data();
    const char* e = b + text.size();
    const auto [p, ec] = std::from_chars(b, e, code);
    return !text.empty() && ec == std::errc() && p == e;
}

} // namespace kv::rows
