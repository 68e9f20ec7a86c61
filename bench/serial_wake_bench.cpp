// serial_wake_bench: how often the real Qt serial layer wakes the program
// for readings, and the CPU its waits take when the port is gone or the
// program is ending. Runs over a pseudo-terminal; no meter needed.
//
//   1. readings whose bytes come one at a time at 9600 baud's pace, the
//      count of a reading asked for: wake-ups per reading (goal: about 1,
//      at most 3; one a byte would be 9);
//   2. readings in an adapter's blocks at 19200 baud (every 4 ms and every
//      1 ms): wake-ups per reading, and reads that hold two readings
//      (goal: at most 1 in 10);
//   3. a wait and a receive on a port whose far end closed mid-receive
//      (goal: under 0.25 s CPU);
//   4. waits after the program began ending, and a loop that knows nothing
//      of the ending, sleeping its 200 ms (goal: under 0.1 s CPU).
// The CPU of a receive on a noisy line, transport_bench prints.
//
//     build-release/bench/serial_wake_bench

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
#include <chrono>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <thread>

using namespace meterlink;
using namespace session;

using bench::cpuSeconds;
using bench::runFor;

namespace {

// The times this thread has slept and been woken.
long threadWakeUps() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw;
}

const std::string kReading = "+00012.3\r";

// Reads `readings` readings as the line brings them, asking for the rest of
// the reading under way each time; prints wake-ups per reading and reads
// that held two readings.
void readStream(platform::QtSerialPort& port, int readings, const char* what,
                const std::function<void()>& sendAll) {
    std::string got;
    int twoInOneRead = 0;
    const int handler = port.onDataReady([&] {
        const std::size_t before = got.size() % kReading.size();
        const std::string chunk = port.readAll();
        got += chunk;
        if ((before + chunk.size()) / kReading.size() >= 2) ++twoInOneRead;
        port.setDataReadyThreshold(int(kReading.size() - got.size() % kReading.size()));
    });
    port.setDataReadyThreshold(int(kReading.size()));
    const std::size_t want = kReading.size() * std::size_t(readings);
    const long before = threadWakeUps();
    std::thread line(sendAll);
    for (int i = 0; i < 400 && got.size() < want; ++i)
        runFor(50);
    const long woken = threadWakeUps() - before;
    line.join();
    port.removeDataReady(handler);
    port.setDataReadyThreshold(1);
    std::printf("%s: %d readings, %s, woken %ld times = %.2f a reading, %d reads held two "
                "readings\n",
                what, readings, got.size() == want ? "all came" : "SOME MISSING", woken,
                double(woken) / readings, twoInOneRead);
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
    if (!pty.ok() || !port.open(3, "9600,n,8,1")) {
        std::fprintf(stderr, "cannot open the pseudo-terminal: %s\n", port.errorText().c_str());
        return 1;
    }

    // 1. A byte every 521 us.
    std::string sixty;
    for (int i = 0; i < 60; ++i)
        sixty += kReading;
    readStream(port, 60, "bytes at 9600 baud's pace", [&] { writeBytesApart(pty, sixty, 521); });

    // 2. What the line carried since the last block, in one piece.
    port.close();
    port.open(3, "19200,n,8,1");
    for (int blockMs : {4, 1}) {
        const int readings = 400;
        std::string stream;
        for (int i = 0; i < readings; ++i)
            stream += kReading;
        const std::string what = "blocks every " + std::to_string(blockMs) + " ms at 19200 baud";
        readStream(port, readings, what.c_str(),
                   [&, blockMs] { writeInAdapterBlocks(pty, stream, 19200, blockMs); });
    }

    // 3. The far end closes 200 ms into a receive.
    {
        int faults = 0;
        port.setFaultHandler([&](const std::string&) { ++faults; });
        sendLine(s, "*0B1");
        QTimer::singleShot(200, [&] { pty.closeFarEnd(); });
        const auto start = std::chrono::steady_clock::now();
        awaitReply(s);
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu0 = cpuSeconds();
        WaitMs(s, 500);
        awaitReply(s);
        std::printf("far end closed mid-receive: the receive ended after %.3f s; then a 0.5 s "
                    "wait and a receive took %.4f s CPU (goal: under 0.25 s), faults told %d\n",
                    took, cpuSeconds() - cpu0, faults);
        port.setFaultHandler({});
    }

    // 4. Exit from a wait, then waits that no nested event loop runs.
    {
        PtyPair other(dir.path(), 4);
        platform::QtSerialPort port4(other.portsFolder());
        Session s4(port4, clock, pump, dialogs);
        port4.open(4, "9600,n,8,1");
        double cpu = -1, waited = -1;
        QTimer::singleShot(0, [&] {
            QTimer::singleShot(100, [&] {
                endLink(s4);
                QCoreApplication::quit();
            });
            const double cpu0 = cpuSeconds();
            const auto start = clock.nowUs();
            WaitSeconds(s4, 3.0f);
            s4.link.SendStr = "*0B1";
            awaitReply(s4);
            WaitMs(s4, 1000);
            waited = (clock.nowUs() - start) / 1e6;
            const auto end = clock.nowUs() + 200'000;
            while (clock.nowUs() < end)
                pump.waitUntil(end, &port4);
            cpu = cpuSeconds() - cpu0;
        });
        QCoreApplication::exec();
        std::printf("ending and quitting: the waits returned after %.3f s; with a 200 ms loop "
                    "that knows nothing of the ending, %.4f s CPU (goal: under 0.1 s)\n",
                    waited, cpu);
    }
    return 0;
}
