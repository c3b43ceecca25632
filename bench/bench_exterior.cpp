// Importing a large standard interface file through the interface library.
//
// Generates a GB2312 pricing file with 50 000 bill items (each with 4
// resource and 4 rate items in the list contents), the resource summary and
// the other resource tables, then imports it through the library's Exterior
// (loaded by name from the program folder) with the provider of an empty
// project, and compares the time with parsing the same file with the XML
// module alone. Each phase runs in a process of its own so that its peak
// memory is its own; times are the best of five runs (KV_BENCH_RUNS), peak
// memory is that of the first run, where nothing came before.
//
//   kv_bench_exterior PROGRAM_FOLDER [WORK_FOLDER]
//   kv_bench_exterior generate FILE               writes the file only
//   kv_bench_exterior parse FILE                  (internal)
//   kv_bench_exterior exterior PROGRAM_FOLDER FILE (internal)

#include "bench_util.h"
#include "exchange/u_Interfaces.h"
#include "platform/DynLib.h"
#include "core/u_Codec.h"
#include "core/u_FileUtil.h"
#include "xml/u_SimpleXml.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using kv::bench::Clock;
using kv::bench::Seconds;
using namespace kv::exchange;

namespace {

constexpr int kBillItems = 50000;
constexpr int kPerDivision = 500;
constexpr int kResources = 2000;
// Runs of each phase, the best of which counts; KV_BENCH_RUNS overrides it
// (1 under a profiler, more on a noisy machine).
int Runs() {
    const char* runs = std::getenv("KV_BENCH_RUNS");
    return runs && std::atoi(runs) > 0 ? std::atoi(runs) : 5;
}

std::string Generate() {
    static const char* names[] = {"土方开挖", "石方开挖", "混凝土浇筑 C25", "钢筋制作与安装", "浆砌石护坡",
                                  "闸门安装", "启闭机安装", "临时道路", "围堰填筑", "帷幕灌浆"};
    static const char* fees[] = {"人工费", "材料费", "机械使用费", "其他直接费"};
    std::string doc = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<Project>\r\n"
                      "  <AttributeTable>\r\n    <AttributeItem Version=\"2.0\" Basis=\"水利工程工程量清单计价规范\" "
                      "GUID=\"\" Area=\"\"/>\r\n  </AttributeTable>\r\n";
    doc += "  <ConstructionTable>\r\n    <ConstrucTable>\r\n      <ConstrucTitle Name=\"建筑工程\" Variable=\"JZBF\">\r\n";
    std::string contents = "  <ListTable>\r\n";
    char row[2048];
    for (int i = 0; i < kBillItems; ++i) {
        if (i % kPerDivision == 0) {
            if (i)
                doc += "        </ConstrucTitle>\r\n";
            std::snprintf(row, sizeof row, "        <ConstrucTitle OrdCode=\"%d\" Name=\"第%d部分 %s工程\" Variable=\"T%d\">\r\n",
                          i / kPerDivision + 1, i / kPerDivision + 1, names[i / kPerDivision % 10], i);
            doc += row;
        }
        std::snprintf(row, sizeof row,
                      "          <ConstructList OrdCode=\"%d\" Code=\"5001%08d\" Name=\"%s\" Type=\"8\" "
                      "Attr=\"部位：坝体；运距：%d km\" Unit=\"m3\" Ratio=\"1\" Formulas=\"\" Quantity=\"%d.%02d\" "
                      "Rate=\"%d.%02d\" Total=\"%d.%02d\" EquipmentRate=\"0\" EquipmentTotal=\"0\" Labor=\"%d.5\" "
                      "Machine=\"%d.25\" Material=\"%d.75\" Other=\"0.5\" Measures=\"1.2\" Overhead=\"2.3\" "
                      "Fees=\"0\" Profit=\"1.1\" LaborReserve=\"0\" Materialreserve=\"0\" Taxes=\"3.4\" "
                      "RatePrivilege=\"0\" Remark=\"\" Variable=\"QD%d\" Mainflag=\"0\" RateGroup=\"\" "
                      "TechnicalTerm=\"\" ArchitecturePriceUpper=\"%d\" ArchitecturePriceLower=\"%d\"/>\r\n",
                      i + 1, i, names[i % 10], i % 30, i % 9000, i % 100, i % 500, i % 100, i * 3, i % 100, i % 50,
                      i % 40, i % 60, i, i % 600, i % 400);
        doc += row;
        std::snprintf(row, sizeof row, "    <ListItem Variant=\"QD%d\">\r\n", i);
        contents += row;
        for (int r = 0; r < 4; ++r) {
            std::snprintf(row, sizeof row, "      <ListResourceItem Code=\"%08d\" Quantity=\"%d.%d\" Remark=\"\"/>\r\n",
                          (i * 4 + r) % kResources, r + 1, i % 10);
            contents += row;
        }
        for (int r = 0; r < 4; ++r) {
            std::snprintf(row, sizeof row,
                          "      <ListRateItem OrdCode=\"%d\" Name=\"%s\" Unit=\"元\" Rate=\"%d.5\" Total=\"%d.25\" "
                          "Remark=\"\" Formula=\"A*%d%%\" FeeID=\"%d\"/>\r\n",
                          r + 1, fees[r], r + 2, i % 700, r + 3, r + 1);
            contents += row;
        }
        contents += "    </ListItem>\r\n";
    }
    doc += "        </ConstrucTitle>\r\n      </ConstrucTitle>\r\n    </ConstrucTable>\r\n  </ConstructionTable>\r\n";
    doc += contents + "  </ListTable>\r\n  <ResourceTable>\r\n    <PrimaryMaterialTable>\r\n";
    for (int i = 0; i < kResources / 10; ++i) {
        std::snprintf(row, sizeof row,
                      "      <PrimaryMaterialsItem Code=\"%08d\" Name=\"%s用料\" Spe=\"规格%d\" Unit=\"t\" Quantity=\"%d.1\" "
                      "Price=\"%d.33\" LimitedPrice=\"%d.5\" MaterialsBC=\"0\" TC=\"\" Remark=\"\"/>\r\n",
                      i, names[i % 10], i % 7, i % 900, i % 300, i % 400);
        doc += row;
    }
    doc += "    </PrimaryMaterialTable>\r\n    <ResourceSumTable>\r\n";
    for (int i = 0; i < kResources; ++i) {
        std::snprintf(row, sizeof row,
                      "      <ResourceSumItem ResourceMark=\"0\" OrdCode=\"%d\" Code=\"%08d\" Name=\"%s用料\" "
                      "Spe=\"规格%d\" Unit=\"t\" Quantity=\"%d.1\" Price=\"%d.33\" LimitedPrice=\"%d.5\" "
                      "MaterialsBC=\"0\" TC=\"\" Remark=\"\" ResourceType=\"%d\"/>\r\n",
                      i + 1, i, names[i % 10], i % 7, i % 900, i % 300, i % 400, i % 4 + 1);
        doc += row;
    }
    doc += "    </ResourceSumTable>\r\n    <ConstructionMachineryTable>\r\n      <ConstructionMachineryList>\r\n";
    for (int i = 0; i < kResources / 10; ++i) {
        std::snprintf(row, sizeof row,
                      "        <ConstructionMachineryListItem OrdCode=\"%d\" Code=\"J%05d\" Name=\"挖掘机\" Spe=\"%d m3\" "
                      "FirstKindCost=\"%d.5\" Labour=\"2\" Gasoline=\"0\" Diesel=\"%d\" Electricity=\"0\" Wind=\"0\" "
                      "Water=\"0\" Coal=\"0\" Firewood=\"0\" SecondKindCost=\"%d\" Total=\"%d.5\" MachineBC=\"0\" "
                      "Remark=\"\"/>\r\n",
                      i + 1, i, i % 4 + 1, i % 300, i % 90, i % 200, i % 500);
        doc += row;
    }
    doc += "      </ConstructionMachineryList>\r\n    </ConstructionMachineryTable>\r\n  </ResourceTable>\r\n"
           "</Project>\r\n";
    return kv::Utf8ToGbk(doc);
}

// The provider of an empty project.
class TEmptyProvider final : public TInterfaced<IDataProvider> {
public:
    std::int32_t GetProjInfo(TProjInfo&) override { return 0; }
    std::int32_t GetAttributes(TDataSet*) override { return 0; }
#define KV_OP(name) \
    std::int32_t Get##name(std::int32_t, TDataSet*) override { return 0; }
    KV_OP(JBXX) KV_OP(JZBF) KV_OP(JZBF_DEHL) KV_OP(JZBF_DEQF) KV_OP(JDBF) KV_OP(JDBF_DEHL) KV_OP(JDBF_DEQF)
    KV_OP(JSBF) KV_OP(JSBF_DEHL) KV_OP(JSBF_DEQF) KV_OP(CSXM) KV_OP(CSXM_DEHL) KV_OP(CSXM_DEQF) KV_OP(QTXM)
    KV_OP(LXXM) KV_OP(GCHZ) KV_OP(ZYCL) KV_OP(CJHZ) KV_OP(JGCL) KV_OP(JGJX) KV_OP(PHB) KV_OP(JXTB) KV_OP(FDJ)
    KV_OP(SDJ) KV_OP(DDJ) KV_OP(SSL) KV_OP(SSLGX) KV_OP(FLSZ)
#undef KV_OP
};

class TEmptyPush final : public TInterfaced<IDataPush> {
public:
    std::int32_t GetProvider(IDataProvider** provider) override {
        *provider = new TEmptyProvider;
        (*provider)->AddRef();
        return 0;
    }
};

int ParsePhase(const fs::path& file) {
    double best = 1e9;
    long peak = 0;
    for (int i = 0, n = Runs(); i < n; ++i) {
        {
            kv::TSimpleXml doc;
            const auto t0 = Clock::now();
            doc.LoadFromFile(file);
            best = std::min(best, Seconds(t0));
        }
        if (i == 0)
            peak = kv::bench::PeakKiB();
    }
    kv::bench::PrintPhase(best, 0, peak);
    return 0;
}

int ExteriorPhase(const fs::path& program, const fs::path& file) {
    std::string error;
    auto lib = kv::platform::TDynLib::Load(program / kv::platform::LibraryFileName("KVBD"), &error);
    if (!lib) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const auto exterior = lib->Function<TExteriorFn>(kExteriorName);
    double best = 1e9;
    long peak = 0;
    int rows = 0;
    for (int i = 0, n = Runs(); i < n; ++i) {
        TIntf<IDataPush> push(new TEmptyPush);
        I_Exterior* raw = nullptr;
        TExteriorResult result;
        const auto t0 = Clock::now();
        exterior(kContractVersion, &raw, push.get(), file.c_str(), "", "", false, &result);
        best = std::min(best, Seconds(t0));
        if (result.Status != TExteriorStatus::Ok || !raw) {
            std::fprintf(stderr, "import failed: %s\n", result.Message);
            return 1;
        }
        TDataSet bills;
        bills.AddFields("Handle:i,Name:m,Total:f");
        raw->GetJZBF(0, bills);
        rows = bills.RecordCount();
        raw->Release();
        if (i == 0)
            peak = kv::bench::PeakKiB();
    }
    kv::bench::PrintPhase(best, rows, peak);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "generate") {
        kv::WriteFileAtomic(argv[2], Generate());
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "parse")
        return ParsePhase(argv[2]);
    if (argc == 4 && std::string(argv[1]) == "exterior")
        return ExteriorPhase(argv[2], argv[3]);
    if (argc < 2) {
        std::fprintf(stderr, "usage: kv_bench_exterior PROGRAM_FOLDER [WORK_FOLDER]\n");
        return 2;
    }
    const fs::path program = fs::absolute(argv[1]);
    const fs::path dir = argc == 3 ? fs::path(argv[2]) : fs::temp_directory_path() / "kvbd-bench-exterior";
    fs::create_directories(dir);
    // The library keeps its database and log in the host's folder; point it
    // at the work folder so the program folder stays untouched.
    setenv("KVBD_HOME", dir.c_str(), 1);
    const fs::path file = dir / "priced.xml";
    const std::string bytes = Generate();
    kv::WriteFileAtomic(file, bytes);

    // The phases take turns, three times, and the best of each counts: the speed
    // of a shared machine drifts over tens of seconds, and a drift then
    // falls on both.
    kv::bench::TPhase parsePhase, importPhase;
    parsePhase.seconds = importPhase.seconds = 1e9;
    for (int round = 0; round < 3; ++round) {
        kv::bench::TPhase parse, import;
        if (!kv::bench::RunPhase("parse '" + file.string() + "'", parse) ||
            !kv::bench::RunPhase("exterior '" + program.string() + "' '" + file.string() + "'", import)) {
            std::fprintf(stderr, "a phase failed\n");
            return 1;
        }
        for (auto [best, now] : {std::pair{&parsePhase, parse}, std::pair{&importPhase, import}}) {
            best->seconds = std::min(best->seconds, now.seconds);
            best->peakKiB = std::max(best->peakKiB, now.peakKiB);
            best->rows = now.rows;
        }
    }
    fs::remove(file);
    const double parse = parsePhase.seconds, import = importPhase.seconds;
    const long parsePeak = parsePhase.peakKiB, importPeak = importPhase.peakKiB;
    const int rows = importPhase.rows;

    const double mib = bytes.size() / 1048576.0;
    std::printf("%-40s %14s %6s %10s\n", "benchmark", "figure", "unit", "ratio");
    std::printf("%-40s %14.1f %6s %10s\n", "interface file size (GB2312)", mib, "MiB", "");
    std::printf("%-40s %14d %6s %10s\n", "bill rows imported (titles included)", rows, "rows", "");
    std::printf("%-40s %14.3f %6s %10s\n", "XML module parse alone", parse, "s", "");
    std::printf("%-40s %14.3f %6s %10.2f\n", "import through Exterior vs parse", import, "s", import / parse);
    std::printf("%-40s %14.1f %6s %10s\n", "parse peak memory", parsePeak / 1024.0, "MiB", "");
    std::printf("%-40s %14.1f %6s %10.2f\n", "import peak memory vs parse", importPeak / 1024.0, "MiB",
                static_cast<double>(importPeak) / parsePeak);
    return 0;
}
