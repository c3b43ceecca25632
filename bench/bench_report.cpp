// Rendering a bill of 5 000 rows to PDF with the report engine, against
// drawing the same texts and frames directly with QPainter on QPdfWriter
// (the limit of the PDF back end). Best of three runs each.
//
//   kv_bench_report TEMPLATE.fr3

#include "bench_util.h"
#include "reports/u_ReportEngine.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;
using kv::bench::Clock;
using kv::bench::Seconds;

namespace {

constexpr int kRows = 5000;
constexpr int kRuns = 3;

kv::TReportDataSet Bill() {
    kv::TReportDataSet ds;
    ds.name = "清单";
    ds.fields = {"项目编码", "项目名称", "类别", "数量", "建安单价", "建安合价"};
    for (int i = 0; i < kRows; ++i)
        ds.rows.push_back({std::string("5001010") + std::to_string(10000 + i), std::string("土方开挖 第") + std::to_string(i + 1) + "项",
                           std::string(i < kRows / 2 ? "土方工程" : "混凝土工程"), 100.0 + i, 12.5, (100.0 + i) * 12.5});
    return ds;
}

// The same rows as plain text in framed cells, 40 to a page.
int DrawDirect(const fs::path& pdf) {
    QPdfWriter writer(QString::fromStdString(pdf.string()));
    writer.setResolution(96);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&writer);
    QFont font(QStringLiteral("AR PL UMing CN"));
    font.setPointSizeF(9);
    p.setFont(font);
    const double widths[] = {40, 110, 220, 90, 90, 120};
    int pages = 1;
    double y = 60;
    for (int i = 0; i < kRows; ++i) {
        if (y > 1050) {
            writer.newPage();
            ++pages;
            y = 60;
        }
        double x = 40;
        const QString cells[] = {QString::number(i + 1), QStringLiteral("5001010%1").arg(10000 + i),
                                 QStringLiteral("土方开挖 第%1项").arg(i + 1), QString::number(100.0 + i, 'f', 2),
                                 QStringLiteral("12.50"), QString::number((100.0 + i) * 12.5, 'f', 2)};
        for (int c = 0; c < 6; ++c) {
            const QRectF r(x, y, widths[c], 22);
            p.drawText(r.adjusted(2, 1, -2, -1), Qt::AlignVCenter | Qt::AlignLeft, cells[c]);
            p.drawRect(r);
            x += widths[c];
        }
        y += 22;
    }
    return pages;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: kv_bench_report TEMPLATE.fr3\n");
        return 2;
    }
    const kv::TFr3Template report = kv::ReadFr3Template(argv[1]);
    const fs::path dir = fs::temp_directory_path() / "kvbd-bench-report";
    fs::create_directories(dir);
    double engine = 1e9, direct = 1e9;
    int pages = 0, directPages = 0;
    for (int i = 0; i < kRuns; ++i) {
        kv::TReportData data;
        data.dataSets.push_back(Bill());
        auto t0 = Clock::now();
        pages = kv::RenderReportToPdf(report, data, dir / "engine.pdf");
        engine = std::min(engine, Seconds(t0));
        t0 = Clock::now();
        directPages = DrawDirect(dir / "direct.pdf");
        direct = std::min(direct, Seconds(t0));
    }
    fs::remove_all(dir);
    std::printf("%-40s %14s %6s %10s\n", "benchmark", "figure", "unit", "ratio");
    std::printf("%-40s %14d %6s %10s\n", "bill rows", kRows, "rows", "");
    std::printf("%-40s %14.1f %6s %10.2f\n", "report engine, pages per second", pages / engine, "pg/s",
                (directPages / direct) / (pages / engine));
    std::printf("%-40s %14.1f %6s %10s\n", "direct QPainter, pages per second", directPages / direct, "pg/s", "");
    std::printf("%-40s %14d %6s %10s\n", "pages (engine / direct)", pages, "", std::to_string(directPages).c_str());
    return 0;
}
