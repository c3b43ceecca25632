#pragma once
// Timing and memory figures shared by the benchmarks.

#include <chrono>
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

} // namespace kv::bench
