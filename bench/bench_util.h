#pragma once
// Timing and memory figures shared by the benchmarks.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/resource.h>

namespace kv::bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Peak resident memory of this process so far, in KiB.
inline long PeakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// One phase of a benchmark run in a process of its own, so that its peak
// memory is its own: the phase prints "seconds peakKiB rows".
struct TPhase {
    double seconds = 0;
    long peakKiB = 0;
    int rows = 0;
};

// `peakKiB`: the phase's own measure, e.g. the peak after its first run
// when later runs only add what the allocator kept from earlier ones.
inline void PrintPhase(double seconds, int rows, long peakKiB = PeakKiB()) {
    std::printf("%.6f %ld %d\n", seconds, peakKiB, rows);
}

// Runs this benchmark again with `args` (already quoted) and reads its phase line.
inline bool RunPhase(const std::string& args, TPhase& out) {
    const std::string cmd = "'" + std::filesystem::read_symlink("/proc/self/exe").string() + "' " + args;
    FILE* p = popen(cmd.c_str(), "r");
    const bool ok = p && std::fscanf(p, "%lf %ld %d", &out.seconds, &out.peakKiB, &out.rows) == 3;
    if (p)
        pclose(p);
    return ok;
}

} // namespace kv::bench
