#pragma once

// What the scripted operators of the real program share (the real-time
// tests' meterutil_scripted and the long runs' meterutil_soak): the lines
// they report on standard output, waiting for a window to be ready, and
// finding a control by name.
//
// A report line: <event> <monotonic ms> <CPU ms of this process so far> [text]

#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/resource.h>

namespace scripted {

inline long long monoMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

inline long long cpuMs() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000LL +
           (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000;
}

inline void report(const char* event, const std::string& text = "") {
    std::printf("%s %lld %lld %s\n", event, monoMs(), cpuMs(), text.c_str());
    std::fflush(stdout);
}

// Runs `then` once `ready` holds, looking every `everyMs`.
inline void when(std::function<bool()> ready, std::function<void()> then, int everyMs) {
    if (ready()) {
        then();
        return;
    }
    QTimer::singleShot(everyMs,
                       [ready = std::move(ready), then = std::move(then), everyMs]() mutable {
                           when(std::move(ready), std::move(then), everyMs);
                       });
}

// The control named `name` in `in`; a script that cannot find one reports
// it and ends at once (the window it expected is not there).
template <class W> W* find(QWidget* in, const char* name) {
    W* w = in ? in->findChild<W*>(name) : nullptr;
    if (!w) {
        report("NO_CONTROL", name);
        std::_Exit(4);
    }
    return w;
}

} // namespace scripted
