#include "cli/kv_cli.h"
#include "cli/kv_cli_reports.h"

#include "reports/u_ReportBase.h"
#include "reports/u_ReportEngine.h"
#include "core/u_Codec.h"
#include "core/u_FileUtil.h"
#include "core/u_PublicFun.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace fs = std::filesystem;

namespace kv::cli {
namespace {

std::string Option(const TReportCommandArgs& a, const std::string& name) {
    return OptionOf(a.options, name);
}

// The sub-project of --sub, counted from 1; the first without.
TSPrjData& SubProjectOf(const TReportCommandArgs& a, TProjectWorkspace& ws) {
    const std::string text = Option(a, "sub");
    int sub = 1;
    if (!text.empty()) {
        const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), sub);
        if (ec != std::errc() || p != text.data() + text.size())
            throw std::runtime_error("not an integer: " + text);
    }
    if (sub < 1 || sub > static_cast<int>(ws.SubProjects().size()))
        throw std::runtime_error("no sub-project " + (text.empty() ? std::string("1") : text));
    return *ws.SubProjects()[static_cast<std::size_t>(sub - 1)];
}

// The registry's class of a data-set name in any letter case, as the
// report command looks it up; null when there is none.
std::unique_ptr<TReportBase> CreateReport(const std::string& name) {
    const std::string upper = UpperAscii(name);
    const TReportFactory& registry = ReportRegistry();
    for (int i = 0; i < registry.ReportCount(); ++i)
        if (registry.ReportEntry(i).name == upper)
            return registry.CreateReport(upper);
    return nullptr;
}

// Numbers with no fraction print as integers (FlagLock 13, not 13.0).
nlohmann::ordered_json JsonValue(const TReportValue& v) {
    if (const auto* d = std::get_if<double>(&v)) {
        if (std::isfinite(*d) && std::trunc(*d) == *d && std::fabs(*d) < 9007199254740992.0)
            return static_cast<std::int64_t>(*d);
        return *d;
    }
    if (const auto* s = std::get_if<std::string>(&v))
        return *s;
    if (const auto* b = std::get_if<bool>(&v))
        return *b;
    return nullptr;
}

std::string PlainValue(const TReportValue& v) {
    if (const auto* d = std::get_if<double>(&v))
        return NumberText(*d);
    if (const auto* s = std::get_if<std::string>(&v))
        return *s;
    if (const auto* b = std::get_if<bool>(&v))
        return *b ? "true" : "false";
    return {};
}

} // namespace

int DataSetCommand(const TReportCommandArgs& a, TProjectWorkspace& ws, std::ostream& out) {
    if (a.positional.size() != 2)
        throw std::runtime_error(a.positional.size() < 2 ? "dataset needs a data-set name" : "too many arguments");
    const std::string& name = a.positional[1];
    std::unique_ptr<TReportBase> report = CreateReport(name);
    if (!report)
        throw std::runtime_error(name + "报表数据集不存在！");
    TSPrjData& sub = SubProjectOf(a, ws);
    report->SetupReport({}, sub.DataBase.get(), sub.Name, &ws.ProjectData());
    TReportData data;
    report->FillDataSets(data);
    if (!Option(a, "json").empty()) {
        nlohmann::ordered_json result = nlohmann::ordered_json::object();
        for (const TReportDataSet& ds : data.dataSets) {
            nlohmann::ordered_json rows = nlohmann::ordered_json::array();
            for (const auto& row : ds.rows) {
                nlohmann::ordered_json object = nlohmann::ordered_json::object();
                for (std::size_t f = 0; f < ds.fields.size(); ++f)
                    object[ds.fields[f]] = f < row.size() ? JsonValue(row[f]) : nullptr;
                rows.push_back(std::move(object));
            }
            result[ds.name] = std::move(rows);
        }
        out << result.dump(2) << "\n";
        return 0;
    }
    // Each data set: its name and row count, its fields, its rows, tab-separated.
    for (const TReportDataSet& ds : data.dataSets) {
        out << ds.name << ": " << ds.rows.size() << " rows\n";
        for (std::size_t f = 0; f < ds.fields.size(); ++f)
            out << (f ? "\t" : "") << ds.fields[f];
        out << "\n";
        for (const auto& row : ds.rows) {
            for (std::size_t f = 0; f < row.size(); ++f)
                out << (f ? "\t" : "") << PlainValue(row[f]);
            out << "\n";
        }
    }
    return 0;
}

int RenderReportCommand(const TReportCommandArgs& a, TProjectWorkspace& ws, std::ostream& out) {
    if (a.positional.size() != 2)
        throw std::runtime_error(a.positional.size() < 2 ? "render needs a template" : "too many arguments");
    const fs::path templ = U8Path(a.positional[1]);
    const fs::path pdf = U8Path(Option(a, "out"));
    if (pdf.empty())
        throw std::runtime_error("render needs --out");
    std::string name = Option(a, "dataset");
    if (name.empty())
        name = ReportToken(templ);
    if (name.empty())
        throw std::runtime_error("no data set: " + templ.filename().string() + " has no .rpm naming one; give --dataset");
    std::unique_ptr<TReportBase> report = CreateReport(name);
    if (!report)
        throw std::runtime_error(templ.filename().string() + "报表数据集不存在！");
    TSPrjData& sub = SubProjectOf(a, ws);
    report->SetupReport(templ, sub.DataBase.get(), sub.Name, &ws.ProjectData());
    const int pages = report->ExportToPDF(pdf);
    out << "rendered " << pages << " pages to " << pdf.string() << "\n";
    return 0;
}

} // namespace kv::cli
