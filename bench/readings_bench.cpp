// Prints what the reading windows cost on the real Qt layer: metersim
// streams readings back to back at 19200 baud (about 210 nine-character
// readings a second) through a pseudo-terminal into the List window, then
// into the Display window. For each: CPU share of this process, readings
// shown per second, resident memory at start and end.
//
//   readings_bench [--seconds N] [--metersim PATH] [--only list|display|engine|extras]
//                  [--latency MS] [--via local|rfc2217|tcp] [--rounds N]
// (--latency: metersim hands the bytes over in one piece every MS ms, as a
// USB serial adapter's latency timer does; without it the pseudo-terminal
// brings them a byte or two at a time, the worst case for the program.)
// ("engine": the acquisition alone, no window, to tell its share from the
// painting's). (--via rfc2217 or tcp: the program reads the meter through a
// ser2net of its own on 127.0.0.1, as a meter behind a network serial
// server; the server's own CPU is printed apart.)
// painting's; "extras": the List plain, with the readings recorded to a
// CSV file, with the traffic view open, and with the traffic view open on
// a full log (its 10,000 lines kept, as after the first 47 s of a stream),
// in turns, --rounds times, each beside the plain List of its round).
// Runs under QT_QPA_PLATFORM=offscreen when no display is set.

#include "FakeDialogs.h"
#include "link/TrafficLog.h"
#include "link/Transport.h"
#include "link/ui/TrafficWindow.h"
#include "platform/OutputFile.h"
#include "platform/QtClock.h"
#include "platform/QtEventPump.h"
#include "platform/QtSerialPort.h"
#include "readings/ReadingRecorder.h"
#include "readings/ui/DisplayWindow.h"
#include "readings/ui/ListWindow.h"

#include "BenchFigures.h"
#include "SerialServer.h"
#include "StreamingMeter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>

using namespace meterlink;
using namespace readings;
using namespace session;

using bench::cpuSeconds;
using bench::residentMiB;
using bench::runFor;

namespace {

struct Figures {
    double cpuPercent, shownPerSecond, rssStart, rssEnd;
    long shown;
    long wakeUps, notifications; // over the measured window
};

long notifications = 0; // the port's data-ready notifications

// The acquisition with nobody showing its readings.
struct EngineOnly {
    explicit EngineOnly(Session& s) : acq(s, readings::Variant::List) {}
    void show() {
        acq.open();
        acq.startLoop();
    }
    readings::Acquisition& acquisition() { return acq; }
    readings::Acquisition acq;
};

// Opens the window, lets it settle for two seconds, measures for `seconds`,
// then leaves it.
template <typename Window>
Figures measure(Window* w, const char* name, int seconds, const std::function<void()>& leave) {
    w->show();
    runFor(2000);
    const long shown0 = w->acquisition().readingsHanded();
    const double rss0 = residentMiB();
    const long wakes0 = bench::voluntarySwitches();
    const long notified0 = notifications;
    bench::windowStart();
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(seconds * 1000);
    const double elapsed = wall.nsecsElapsed() / 1e9;
    const double cpu = cpuSeconds() - cpu0;
    bench::windowEnd(name);
    const long shown = w->acquisition().readingsHanded() - shown0;
    Figures f{100.0 * cpu / elapsed,
              shown / elapsed,
              rss0,
              residentMiB(),
              shown,
              bench::voluntarySwitches() - wakes0,
              notifications - notified0};
    leave();
    runFor(300);
    return f;
}

void print(const char* name, const Figures& f, int seconds) {
    const double per = f.shown > 0 ? double(f.shown) : 1.0;
    std::printf("%-8s %3d s: CPU %5.2f %% of one core, %6.1f readings shown/s (%ld), "
                "resident %.1f MiB -> %.1f MiB (%+.2f MiB), "
                "wake-ups %.2f and data-ready notifications %.2f a reading\n",
                name, seconds, f.cpuPercent, f.shownPerSecond, f.shown, f.rssStart, f.rssEnd,
                f.rssEnd - f.rssStart, f.wakeUps / per, f.notifications / per);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    int seconds = 60;
    QString metersim;
    QString latency = "0";
    QString only; // "list", "display" or "engine" (no window: what the acquisition alone costs)
    QString via = "local";
    int rounds = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--seconds") seconds = std::atoi(argv[i + 1]);
        if (a == "--metersim") metersim = argv[i + 1];
        if (a == "--only") only = argv[i + 1];
        if (a == "--latency") latency = argv[i + 1];
        if (a == "--via") via = argv[i + 1];
        if (a == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    bench::StreamingMeter sim;
    if (!sim.start(metersim, {"--signal", "ramp:50:50:10", "--latency", latency})) return 1;

    bench::SerialServer server;
    int portNumber = 3;
    if (via != "local") {
        if (!server.start(sim.portsFolder(), 3, 4, via == "rfc2217", 19200)) return 1;
        portNumber = 4;
    }

    platform::QtSerialPort port(sim.portsFolder());
    platform::QtClock clock;
    platform::QtEventPump pump(clock);
    FakeDialogs dialogs;
    FakePrinter printer;
    Session s(port, clock, pump, dialogs);
    if (!port.open(portNumber, "19200,n,8,1")) {
        std::fprintf(stderr, "cannot open %s: %s\n", port.deviceFor(portNumber).c_str(),
                     port.errorText().c_str());
        return 1;
    }
    s.link.CharTime = 1;
    s.meter.MeterAddr.assign(1, '0');
    s.meter.setFamily(Family::Dpm);
    s.meter.MeterVersion = 0x40;

    port.onDataReady([] { ++notifications; });
    std::printf("metersim streaming back to back at 19200 baud (about %d readings/s), "
                "handed over %s; resident memory of the program %.1f MiB before any window\n",
                19200 / 90,
                latency == "0" ? "byte by byte"
                               : qPrintable("every " + latency + " ms like a USB adapter"),
                residentMiB());
    if (via != "local") std::printf("through ser2net at %s\n", server.address().c_str());
    const double serverCpu0 = server.cpuSeconds();
    QElapsedTimer serverWall;
    serverWall.start();
    if (only.isEmpty() || only == "list") {
        auto* list = new ListWindow(s, printer, [] {});
        print("List", measure(list, "List", seconds, [list] { list->cmdEnd->click(); }), seconds);
    }
    if (only.isEmpty() || only == "display") {
        auto* display = new DisplayWindow(s, [] {});
        print("Display",
              measure(display, "Display", seconds, [display] { display->cmdEnd->click(); }),
              seconds);
    }
    if (only == "engine") {
        EngineOnly engine(s);
        print("Engine", measure(&engine, "Engine", seconds, [&engine] { engine.acq.end(); }),
              seconds);
    }

    if (via != "local")
        std::printf("ser2net itself: CPU %.2f %% of one core over the whole run\n",
                    100.0 * (server.cpuSeconds() - serverCpu0) / (serverWall.nsecsElapsed() / 1e9));
    if (only == "extras") {
        TempFolder dir;
        const std::string csv = dir.file("readings.csv");
        auto listRun = [&](const char* name) {
            auto* list = new ListWindow(s, printer, [] {});
            const Figures f = measure(list, name, seconds, [list] { list->cmdEnd->click(); });
            print(name, f, seconds);
            return f;
        };
        for (int round = 1; round <= rounds; ++round) {
            std::printf("round %d\n", round);
            const Figures plain = listRun("List");

            readings::ReadingRecorder recorder(s);
            platform::OutputFileOpened file = platform::createOutputFile(csv);
            if (!file.file) {
                std::fprintf(stderr, "cannot create %s: %s\n", csv.c_str(), file.errorText.c_str());
                return 1;
            }
            recorder.start(std::move(file.file), csv);
            const Figures recording = listRun("List+rec");
            recorder.stop();

            TrafficLog log(s);
            Figures traffic{};
            Figures trafficFull{};
            {
                TrafficWindow view(s, log);
                view.show();
                traffic = listRun("List+traf");
                // From here on every line that comes pushes the oldest out.
                while (log.lines().size() < TrafficLog::kScreenLines)
                    log.onTraffic(TrafficDirection::Received, "+00012.3\r");
                trafficFull = listRun("List+traf10k");
                view.close();
            }
            std::printf("round %d: recording %+.1f %% of the List's CPU, traffic view open "
                        "%+.1f %%, on a full log %+.1f %%\n",
                        round, 100.0 * (recording.cpuPercent / plain.cpuPercent - 1.0),
                        100.0 * (traffic.cpuPercent / plain.cpuPercent - 1.0),
                        100.0 * (trafficFull.cpuPercent / plain.cpuPercent - 1.0));
            std::fflush(stdout);
        }
    }

    port.close();
    return 0;
}
