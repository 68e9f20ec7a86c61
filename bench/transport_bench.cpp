// Prints how the real Qt layer waits: CPU used while a reply times out, and
// how late WaitMs(n) returns. Runs over a pseudo-terminal; no meter needed.

#include "PtyPair.h"

#include "FakeDialogs.h"
#include "link/Transport.h"
#include "platform/QtClock.h"
#include "platform/QtEventPump.h"
#include "platform/QtSerialPort.h"

#include "BenchFigures.h"
#include "TempFolder.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

using namespace meterlink;
using namespace session;

using bench::cpuSeconds;

namespace {

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5));
    return v[i];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TempFolder dir;
    PtyPair pty(dir.path(), 3);
    platform::QtSerialPort port(pty.portsFolder());
    platform::QtClock clock;
    platform::QtEventPump pump(clock);
    FakeDialogs dialogs;
    Session s(port, clock, pump, dialogs);
    if (!port.open(3, "9600,n,8,1")) {
        std::fprintf(stderr, "cannot open the pseudo-terminal: %s\n", port.errorText().c_str());
        return 1;
    }

    // 1. A reply that never comes.
    sendLine(s, "*0B1");
    const double cpu0 = cpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    awaitReply(s);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double cpu = cpuSeconds() - cpu0;
    std::printf("reply time-out: %.3f s wall, %.4f s CPU = %.2f %% (goal: under 2 %%)\n", wall, cpu,
                100.0 * cpu / wall);

    // 2. Overshoot of WaitMs(n).
    std::printf("WaitMs overshoot (goal: median under 1 ms, 99th percentile under 2 ms)\n");
    for (int n : {1, 8, 168}) {
        const int samples = n == 168 ? 60 : 300;
        std::vector<double> late;
        for (int i = 0; i < samples; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            WaitMs(s, n);
            const double took =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count();
            late.push_back(took - n);
        }
        std::printf("  WaitMs(%3d): %3d samples, median %.3f ms, p99 %.3f ms, min %.3f ms\n", n,
                    samples, percentile(late, 0.5), percentile(late, 0.99),
                    *std::min_element(late.begin(), late.end()));
    }

    // 3. A line that brings two junk bytes every 50 ms and never a carriage
    // return: the receive must end within its limit, sleeping meanwhile.
    {
        QTimer noise;
        noise.setTimerType(Qt::PreciseTimer);
        QObject::connect(&noise, &QTimer::timeout, [&] { pty.write("\x9A\x05"); });
        noise.start(50);
        sendLine(s, "*0J132");
        const double c0 = cpuSeconds();
        const auto w0 = std::chrono::steady_clock::now();
        awaitReply(s);
        const double w =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        const double c = cpuSeconds() - c0;
        std::printf("noisy line receive: %s after %.3f s (limit %.3f s), %.4f s CPU = %.2f %%\n",
                    s.link.CommFail ? "failed" : "SUCCEEDED", w, replyLimitUs(s) / 1e6, c,
                    100.0 * c / w);
        noise.stop();
        pty.read(1 << 16, 50);
    }

    // 4. Half-duplex send of a 135-character command at 1200 baud: how long
    // RTS is held after the write (goal: the line time 1133.4 ms rounded up,
    // no more than 1 ms late).
    {
        port.open(3, "1200,n,8,1");
        s.link.CharTime = 8;
        s.link.HalfDuplex = true;
        const auto t0 = std::chrono::steady_clock::now();
        sendLine(s, std::string(135, 'A'));
        const double took =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count();
        std::printf("half-duplex 135-character send at 1200 baud: %.3f ms until the input "
                    "discard (RTS held %.3f ms, then 8 ms)\n",
                    took, took - 8.0);
        s.link.HalfDuplex = false;
    }
    return 0;
}
