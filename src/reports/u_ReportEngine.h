#pragma once
// Lays a template's bands out over its data and paints the pages with
// QPainter: onto QPdfWriter for a PDF, onto a printer for printing. The
// pages are laid out first (a second time when a text asks for the page
// count, so that "page N of M" knows M) and painted once. Which band goes
// with which is u_ReportPlan, the painting of objects u_ReportPaint.

#include "reports/u_Fr3Template.h"
#include "reports/u_ReportExpr.h"

#include <QImage>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QPagedPaintDevice;

namespace kv {

// Rows for a report: named fields, values per row. A detail data set names
// for each of its rows the row of its master data set it belongs to.
struct TReportDataSet {
    std::string name;
    std::vector<std::string> fields;
    std::vector<std::vector<TReportValue>> rows;
    std::vector<int> masterRows; // detail sets only: per row, the master row (0-based)
    // -1 when there is no such field (compared without regard to case).
    int FieldIndex(std::string_view field) const;
};

struct TReportData {
    std::vector<TReportDataSet> dataSets;
    std::vector<std::pair<std::string, TReportValue>> variables; // report variables, by name
    // What a render met and could not print as the template asks (a bracket
    // that is no expression, an object it does not draw), once each; the
    // program's Log.txt when not set.
    std::function<void(const std::string&)> log;
};

// The installed font for a font a template names (宋体, 黑体, 楷体, 仿宋, Arial ...).
std::string MapReportFont(const std::string& templateFont);

// A template picture (Picture.PropData: hex of the graphic's class name and
// its data); a null image when it cannot be read.
QImage DecodeFr3Picture(const std::string& propData);
// A picture as Picture.PropData, stored as JPEG.
std::string EncodeFr3Picture(const QImage& image);

// Renders to a PDF file; the number of pages.
int RenderReportToPdf(const TFr3Template& report, TReportData& data, const std::filesystem::path& pdf);
// Renders onto a paged device (a printer); the number of pages.
int RenderReport(const TFr3Template& report, TReportData& data, QPagedPaintDevice& device);

} // namespace kv
