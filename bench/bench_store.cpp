// Saving and loading a large sub-project.
//
// Builds 100 000 bill items (25 000 in each bill table), each with 5 fee
// lines and 5 norm contents, and 20 000 rows in each resource table; saves
// them with SaveAll and loads them back with LoadAll, each phase in its own
// process so that its peak memory is its own. The save is compared with one
// plain buffered write of the same number of bytes over the file (with
// and without flushing to disk, since a save flushes), the load with
// reading the file into memory and with streaming it through a small
// buffer. Every figure is the
// best of three runs: on a virtual machine the first touch of memory and
// disk costs far more than later ones.
//
//   kv_bench_store [FOLDER]        runs everything and prints a table
//   kv_bench_store save FILE       (internal) one phase
//   kv_bench_store load FILE

#include "platform/Memory.h"
#include "store/uKVDataBase.h"

#include "bench_util.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <algorithm>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using kv::bench::Clock;
using kv::bench::PeakKiB;
using kv::bench::Seconds;

namespace {

constexpr int kBillItems = 100000;
constexpr int kNested = 5;
constexpr int kResourceRows = 20000;
constexpr int kRuns = 3;

void FillRow(kv::TDataItem& row, int n) {
    for (const kv::TFieldDef& f : row.Layout().fields) {
        if (f.type == kv::TFieldType::SText && f.capacity >= 30)
            kv::SetField(row.Data(), f, std::string("土方开挖 ") + std::to_string(n));
        else if (f.type == kv::TFieldType::Float)
            kv::SetField(row.Data(), f, n * 0.5 + f.offset);
    }
}

void Build(kv::TKVDataBase& db) {
    using T = kv::TTableId;
    int n = 0;
    for (T bill : {T::JZGC, T::JDGC, T::JSGC, T::CSXM}) {
        auto& list = db.Bill(bill);
        for (int i = 0; i < kBillItems / 4; ++i) {
            auto* item = list.Items(list.Add());
            FillRow(*item, ++n);
            for (int k = 0; k < kNested; ++k) {
                FillRow(*item->FeeLines.Item(item->FeeLines.Add()), k);
                FillRow(*item->NormContents.Item(item->NormContents.Add()), k);
            }
        }
    }
    for (T t : {T::ZYCL, T::CJHZ, T::JGCL, T::JGJX, T::PHB, T::PHBCL, T::JXTB, T::JXTBCL}) {
        auto& list = db.List(t);
        for (int i = 0; i < kResourceRows; ++i)
            FillRow(*list.Item(list.Add()), i);
    }
}

std::int64_t DataBytes(kv::TKVDataBase& db) {
    std::int64_t total = 28 + 64 * kv::kTableCount;
    for (const auto& t : kv::TableCatalogue())
        total += db.List(t.id).DataSize();
    return total;
}

// One plain buffered write of `bytes` over an existing file (as a save
// without the temporary file would do), optionally flushed.
double PlainWrite(const fs::path& file, const std::vector<char>& bytes, bool flush) {
    const auto t0 = Clock::now();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    if (flush) {
        FILE* f = std::fopen(file.c_str(), "rb");
        fsync(fileno(f));
        std::fclose(f);
    }
    return Seconds(t0);
}

// Reads the file into memory (one buffer of its size, allocated the way the
// tables allocate their records), or streams it through one 1 MiB buffer.
double PlainRead(const fs::path& file, bool whole) {
    const auto t0 = Clock::now();
    std::ifstream in(file, std::ios::binary);
    const std::size_t size = whole ? fs::file_size(file) : std::size_t{1} << 20;
    char* buf = static_cast<char*>(kv::platform::AllocateLarge(size));
    while (in.read(buf, static_cast<std::streamsize>(size)) || in.gcount() > 0) {
    }
    kv::platform::FreeLarge(buf, size);
    return Seconds(t0);
}

template <typename Fn> double Best(Fn fn) {
    double best = 1e9;
    for (int i = 0; i < kRuns; ++i)
        best = std::min(best, fn());
    return best;
}

int Phase(const std::string& mode, const fs::path& file) {
    if (mode == "save") {
        fs::remove(file);
        kv::TKVDataBase db(file);
        Build(db);
        const long before = PeakKiB();
        double save = 1e9;
        for (int i = 0; i < kRuns; ++i) {
            const auto t0 = Clock::now();
            db.SaveAll();
            save = std::min(save, Seconds(t0));
        }
        std::printf("%.6f %ld %ld %lld\n", save, before, PeakKiB(), static_cast<long long>(DataBytes(db)));
        return 0;
    }
    double load = 1e9;
    int rows = 0;
    for (int i = 0; i < kRuns; ++i) {
        const auto t0 = Clock::now();
        kv::TKVDataBase db(file);
        db.LoadAll();
        load = std::min(load, Seconds(t0));
        rows = db.JZGC.Count() + db.JDGC.Count() + db.JSGC.Count() + db.CSXM.Count();
    }
    std::printf("%.6f %ld %d\n", load, PeakKiB(), rows);
    return 0;
}

std::string RunPhase(const std::string& mode, const fs::path& file) {
    const std::string cmd = "'" + fs::read_symlink("/proc/self/exe").string() + "' " + mode + " '" + file.string() + "'";
    FILE* p = popen(cmd.c_str(), "r");
    char line[256] = {};
    if (!p || !std::fgets(line, sizeof line, p)) {
        std::fprintf(stderr, "phase %s failed\n", mode.c_str());
        std::exit(1);
    }
    pclose(p);
    return line;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3)
        return Phase(argv[1], argv[2]);
    const fs::path dir = argc == 2 ? fs::path(argv[1]) : fs::temp_directory_path() / "kvbd-bench";
    fs::create_directories(dir);
    const fs::path file = dir / "big.dat", plain = dir / "plain.bin";

    double save = 0, load = 0;
    long builtKiB = 0, savePeakKiB = 0, loadPeakKiB = 0;
    long long bytes = 0;
    int rows = 0;
    std::sscanf(RunPhase("save", file).c_str(), "%lf %ld %ld %lld", &save, &builtKiB, &savePeakKiB, &bytes);
    std::sscanf(RunPhase("load", file).c_str(), "%lf %ld %d", &load, &loadPeakKiB, &rows);
    if (rows != kBillItems || static_cast<long long>(fs::file_size(file)) != bytes) {
        std::fprintf(stderr, "load gave %d bill items, file %lld bytes, expected %d and %lld\n", rows,
                     static_cast<long long>(fs::file_size(file)), kBillItems, bytes);
        return 1;
    }

    std::vector<char> buffer(static_cast<std::size_t>(bytes), 'x');
    const double write = Best([&] { return PlainWrite(plain, buffer, false); });
    const double writeSync = Best([&] { return PlainWrite(plain, buffer, true); });
    buffer.clear();
    buffer.shrink_to_fit();
    const double readWhole = Best([&] { return PlainRead(file, true); });
    const double readStream = Best([&] { return PlainRead(file, false); });
    fs::remove(plain);
    fs::remove(file);

    const double mib = bytes / 1048576.0;
    const double dataKiB = bytes / 1024.0;
    std::printf("%-40s %14s %6s %10s\n", "benchmark", "figure", "unit", "ratio");
    std::printf("%-40s %14.1f %6s %10s\n", "container size", mib, "MiB", "");
    std::printf("%-40s %14.3f %6s %10.2f\n", "SaveAll vs plain write + fsync", save, "s", save / writeSync);
    std::printf("%-40s %14.3f %6s %10.2f\n", "SaveAll vs plain write (no fsync)", save, "s", save / write);
    std::printf("%-40s %14.3f %6s %10.2f\n", "LoadAll vs reading the file into memory", load, "s", load / readWhole);
    std::printf("%-40s %14.3f %6s %10.2f\n", "LoadAll vs streamed read (1 MiB)", load, "s", load / readStream);
    std::printf("%-40s %14.1f %6s %10.2f\n", "save peak memory vs data", savePeakKiB / 1024.0, "MiB", savePeakKiB / dataKiB);
    std::printf("%-40s %14.1f %6s %10.2f\n", "save extra memory vs data", (savePeakKiB - builtKiB) / 1024.0, "MiB",
                (savePeakKiB - builtKiB) / dataKiB);
    std::printf("%-40s %14.1f %6s %10.2f\n", "load peak memory vs data", loadPeakKiB / 1024.0, "MiB", loadPeakKiB / dataKiB);
    return 0;
}
