#pragma once
// Filling report data sets from a small sub-project built in the test.

#include "reports/u_ReportBase.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace kv::test {

// An empty sub-project in a folder of its own.
struct TSubProject {
    TTempDir dir;
    TKVDataBase db{dir / "sub.dat"};
};

// The data sets the registry's report `name` fills from `db`.
inline TReportData FillByName(const std::string& name, TKVDataBase* db, TKVXmlDataBase* project = nullptr) {
    auto report = ReportRegistry().CreateReport(name);
    report->SetupReport("t.fr3", db, "", project);
    TReportData data;
    report->FillDataSets(data);
    return data;
}

inline const TReportDataSet& Set(const TReportData& data, std::string_view name) {
    for (const auto& ds : data.dataSets)
        if (ds.name == name)
            return ds;
    throw std::runtime_error("no data set " + std::string(name));
}

// One data set of the report, kept by the caller.
inline TReportDataSet FillSet(const std::string& name, TKVDataBase* db, std::string_view set = "Dataset",
                              TKVXmlDataBase* project = nullptr) {
    return Set(FillByName(name, db, project), set);
}

inline const TReportValue& At(const TReportDataSet& ds, std::size_t row, std::string_view field) {
    const int f = ds.FieldIndex(field);
    if (f < 0)
        throw std::runtime_error("no field " + std::string(field) + " in " + ds.name);
    return ds.rows.at(row).at(static_cast<std::size_t>(f));
}

inline bool IsNull(const TReportValue& v) { return std::holds_alternative<std::monostate>(v); }
inline std::string Str(const TReportValue& v) {
    if (const auto* s = std::get_if<std::string>(&v))
        return *s;
    return IsNull(v) ? "<null>" : "<not text>";
}
inline double Num(const TReportValue& v) {
    if (const auto* d = std::get_if<double>(&v))
        return *d;
    throw std::runtime_error("not a number");
}

// Whether every value of the row but `except` is null.
inline bool BlankBut(const TReportDataSet& ds, std::size_t row, std::string_view except = {}) {
    const int keep = except.empty() ? -1 : ds.FieldIndex(except);
    for (std::size_t f = 0; f < ds.fields.size(); ++f)
        if (static_cast<int>(f) != keep && !IsNull(ds.rows.at(row)[f]))
            return false;
    return true;
}

} // namespace kv::test
