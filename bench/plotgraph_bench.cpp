// Prints what the Plot and Graph windows cost on the real Qt layer: metersim
// streams readings back to back at 19200 baud (about 210 nine-character
// readings a second) through a pseudo-terminal into the Plot window, then
// into the Graph window. For each: CPU share of this process, points drawn
// (readings taken) per second, resident memory at start and end.
//
//   plotgraph_bench [--seconds N] [--metersim PATH] [--only plot|graph]
// Runs under QT_QPA_PLATFORM=offscreen when no display is set.

#include "FakeDialogs.h"
#include "platform/QtClock.h"
#include "platform/QtEventPump.h"
#include "platform/QtSerialPort.h"
#include "readings/ui/GraphWindow.h"
#include "readings/ui/PlotWindow.h"

#include "BenchFigures.h"
#include "StreamingMeter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>

using namespace readings;
using namespace session;

using bench::cpuSeconds;
using bench::residentMiB;
using bench::runFor;

namespace {

struct Figures {
    double cpuPercent, drawnPerSecond, rssStart, rssEnd;
    long drawn;
};

// Opens the window, enters the scale, lets it settle for two seconds, then
// measures for `seconds`. Each half of the run is measured too, so work per
// reading that grew with the readings before it would show.
Figures measure(readings::PictureWindow* w, const char* mid, const char* small, const char* third,
                int seconds, double& firstHalf, double& secondHalf) {
    w->show();
    runFor(200);
    w->txtMidVal->setText(mid);
    w->txtSmallVal->setText(small);
    for (QLineEdit* box : w->findChildren<QLineEdit*>())
        if (box != w->txtMidVal && box != w->txtSmallVal) box->setText(third);
    w->cmdOK->click();
    runFor(2000);
    const long drawn0 = w->acquisition().readingsHanded();
    const double rss0 = residentMiB();
    bench::windowStart();
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(seconds * 500);
    const double cpuMid = cpuSeconds();
    const double wallMid = wall.nsecsElapsed() / 1e9;
    runFor(seconds * 500);
    const double elapsed = wall.nsecsElapsed() / 1e9;
    const double cpu = cpuSeconds() - cpu0;
    firstHalf = 100.0 * (cpuMid - cpu0) / wallMid;
    secondHalf = 100.0 * (cpu - (cpuMid - cpu0)) / (elapsed - wallMid);
    bench::windowEnd(w->objectName().toLatin1().constData());
    const long drawn = w->acquisition().readingsHanded() - drawn0;
    Figures f{100.0 * cpu / elapsed, drawn / elapsed, rss0, residentMiB(), drawn};
    w->cmdEnd->click();
    runFor(300);
    return f;
}

void print(const char* name, const Figures& f, int seconds, double first, double second) {
    std::printf("%-6s %3d s: CPU %5.2f %% of one core (first half %.2f %%, second half %.2f %%), "
                "%6.1f points drawn/s (%ld), resident %.1f MiB -> %.1f MiB (%+.2f MiB)\n",
                name, seconds, f.cpuPercent, first, second, f.drawnPerSecond, f.drawn, f.rssStart,
                f.rssEnd, f.rssEnd - f.rssStart);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    int seconds = 60;
    QString metersim;
    QString only;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--seconds") seconds = std::atoi(argv[i + 1]);
        if (a == "--metersim") metersim = argv[i + 1];
        if (a == "--only") only = argv[i + 1];
    }
    bench::StreamingMeter sim;
    if (!sim.start(metersim, {"--signal", "sine:50:45:7"})) return 1;

    platform::QtSerialPort port(sim.portsFolder());
    platform::QtClock clock;
    platform::QtEventPump pump(clock);
    FakeDialogs dialogs;
    FakePrinter printer;
    Session s(port, clock, pump, dialogs);
    if (!port.open(3, "19200,n,8,1")) {
        std::fprintf(stderr, "cannot open the pseudo-terminal: %s\n", port.errorText().c_str());
        return 1;
    }
    s.link.CharTime = 1;
    s.meter.MeterAddr = "0";
    s.meter.setFamily(Family::Dpm);
    s.meter.MeterVersion = 0x40;

    std::printf("metersim streaming a sine back to back at 19200 baud (about %d readings/s); "
                "resident memory of the program %.1f MiB before any window\n",
                19200 / 90, residentMiB());
    double first = 0, second = 0;
    // One sweep longer than the run, so every reading is drawn.
    if (only.isEmpty() || only == "plot") {
        const Figures f = measure(new PlotWindow(s, printer, [] {}), "50", "2.5",
                                  std::to_string(seconds * 2 + 10).c_str(), seconds, first, second);
        print("Plot", f, seconds, first, second);
    }
    // Bins 3 wide around 50: the count axis doubles again and again.
    if (only.isEmpty() || only == "graph") {
        const Figures f =
            measure(new GraphWindow(s, printer, [] {}), "50", "3", "10", seconds, first, second);
        print("Graph", f, seconds, first, second);
    }

    port.close();
    return 0;
}
