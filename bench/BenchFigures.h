#pragma once

// What the benchmark programs measure themselves with: this process's CPU
// time, its resident memory, and the event loop run for a while.

#include <QEventLoop>
#include <QTimer>
#include <fstream>
#include <string>
#include <sys/resource.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#endif

namespace bench {

// User and system CPU time of this process, in seconds.
inline double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Times this process gave up the processor to wait (its wake-ups: each
// sleep in poll() that ended).
inline long voluntarySwitches() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_nvcsw;
}

// Under `valgrind --tool=callgrind`, the instructions of the measured window
// alone: counting starts afresh here and is written out, under `name`, at
// windowEnd(). Nothing happens outside valgrind.
inline void windowStart() {
#ifdef CALLGRIND_ZERO_STATS
    CALLGRIND_ZERO_STATS;
#endif
}
inline void windowEnd(const char* name) {
#ifdef CALLGRIND_DUMP_STATS_AT
    CALLGRIND_DUMP_STATS_AT(name);
#else
    (void)name;
#endif
}

// Resident memory of this process, in MiB (0 where /proc is missing).
inline double residentMiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kib = 0;
            status >> kib;
            return kib / 1024.0;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

// Runs the event loop for `ms` milliseconds.
inline void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace bench
