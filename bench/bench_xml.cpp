// Parsing and writing a large standard-interface-shaped document.
//
// Generates a GB2312 document of about 50 MB shaped like a pricing file
// (tables of bill items and resources, each row an element with many
// attributes, Chinese names), then parses it with the XML module and with
// pugixml from the same bytes, and writes it back. The module's parse runs in
// a process of its own so that its peak memory is its own. Figures are the
// best of three runs.
//
//   kv_bench_xml [FOLDER]      runs everything and prints a table
//   kv_bench_xml parse FILE    (internal) one parse, prints time and peak memory

#include "core/u_Codec.h"
#include "core/u_FileUtil.h"
#include "xml/u_SimpleXml.h"

#include <pugixml.hpp>

#include <algorithm>
#include "bench_util.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/resource.h>

namespace fs = std::filesystem;
using kv::bench::Clock;
using kv::bench::Seconds;

namespace {

constexpr std::size_t kTargetBytes = 50u << 20;
constexpr int kRuns = 3;

std::string Generate() {
    static const char* names[] = {"土方开挖", "石方开挖", "混凝土浇筑 C25", "钢筋制作与安装", "浆砌石护坡",
                                  "闸门安装", "启闭机安装", "临时道路", "围堰填筑", "帷幕灌浆"};
    std::string doc = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<Project Name=\"某水库除险加固工程\" Area=\"00\">\r\n";
    doc += "  <ConstructionTable>\r\n    <ConstrucTable>\r\n";
    int n = 0;
    while (doc.size() < kTargetBytes * 3 / 4) {
        char row[1024];
        ++n;
        std::snprintf(row, sizeof row,
                      "      <ConstrucItem ID=\"%d\" OrdCode=\"%d\" Code=\"5001010%05d\" Type=\"8\" Name=\"%s\" "
                      "Attr=\"部位：坝体；运距：%d km\" Unit=\"m3\" Quantity=\"%d.%02d\" Rate=\"%d.%02d\" Total=\"%d.%02d\" "
                      "Labor=\"%d.5\" Machine=\"%d.25\" Material=\"%d.75\" Remark=\"\" Mainflag=\"0\"/>\r\n",
                      n, n, n % 100000, names[n % 10], n % 30, n, n % 100, n % 500, n % 100, n * 3, n % 100,
                      n % 50, n % 40, n % 60);
        doc += row;
    }
    doc += "    </ConstrucTable>\r\n  </ConstructionTable>\r\n  <ResourceTable>\r\n    <ResourceSumTable>\r\n";
    while (doc.size() < kTargetBytes) {
        char row[512];
        ++n;
        std::snprintf(row, sizeof row,
                      "      <ResourceSumItem Code=\"%08d\" Name=\"%s用料\" Spe=\"规格%d\" Unit=\"t\" Quantity=\"%d.1\" "
                      "Price=\"%d.33\" LimitedPrice=\"%d.5\" ResourceType=\"材料\"/>\r\n",
                      n, names[n % 10], n % 7, n % 900, n % 300, n % 400);
        doc += row;
    }
    doc += "    </ResourceSumTable>\r\n  </ResourceTable>\r\n</Project>\r\n";
    return kv::Utf8ToGbk(doc);
}

int ParsePhase(const fs::path& file) {
    double best = 1e9;
    int rows = 0;
    for (int i = 0; i < kRuns; ++i) {
        kv::TSimpleXml doc;
        const auto t0 = Clock::now();
        doc.LoadFromFile(file);
        best = std::min(best, Seconds(t0));
        rows = doc.Root()->Nodes(0)->Nodes(0)->NodeCount();
    }
    kv::bench::PrintPhase(best, rows);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "parse")
        return ParsePhase(argv[2]);
    const fs::path dir = argc == 2 ? fs::path(argv[1]) : fs::temp_directory_path() / "kvbd-bench";
    fs::create_directories(dir);
    const fs::path file = dir / "standard.xml";
    const std::string bytes = Generate();
    kv::WriteFileAtomic(file, bytes);

    // The module's parse, alone in a process.
    kv::bench::TPhase phase;
    if (!kv::bench::RunPhase("parse '" + file.string() + "'", phase)) {
        std::fprintf(stderr, "parse phase failed\n");
        return 1;
    }
    const double parse = phase.seconds;
    const long peakKiB = phase.peakKiB;
    const int rows = phase.rows;

    double pugi = 1e9;
    for (int i = 0; i < kRuns; ++i) {
        pugi::xml_document doc;
        const auto t0 = Clock::now();
        const auto result = doc.load_buffer(bytes.data(), bytes.size());
        pugi = std::min(pugi, Seconds(t0));
        if (!result) {
            std::fprintf(stderr, "pugixml: %s\n", result.description());
            return 1;
        }
    }

    kv::TSimpleXml doc;
    doc.LoadFromString(bytes);
    double write = 1e9;
    std::string out;
    for (int i = 0; i < kRuns; ++i) {
        const auto t0 = Clock::now();
        out = doc.SaveToString();
        write = std::min(write, Seconds(t0));
    }
    fs::remove(file);
    if (out != bytes) {
        std::fprintf(stderr, "written document differs from the input\n");
        return 1;
    }

    const double mib = bytes.size() / 1048576.0;
    std::printf("%-40s %14s %6s %10s\n", "benchmark", "figure", "unit", "ratio");
    std::printf("%-40s %14.1f %6s %10s\n", "document size (GB2312)", mib, "MiB", "");
    std::printf("%-40s %14d %6s %10s\n", "bill rows", rows, "rows", "");
    std::printf("%-40s %14.3f %6s %10.2f\n", "parse (file) vs pugixml (memory)", parse, "s", parse / pugi);
    std::printf("%-40s %14.3f %6s %10s\n", "pugixml parse", pugi, "s", "");
    std::printf("%-40s %14.3f %6s %10s\n", "write back (GBK, identical bytes)", write, "s", "");
    std::printf("%-40s %14.1f %6s %10.2f\n", "parse peak memory vs file size", peakKiB / 1024.0, "MiB",
                peakKiB / 1024.0 / mib);
    return 0;
}
