// network_bench: how the network port meets a server that goes away while
// the readings stream. A metersim pseudo-terminal is served by a ser2net of
// the bench's own on 127.0.0.1 (rfc2217); the continuous output runs, the
// server is killed a second in, and the bench prints
//   - the time from the kill to the lost port (goal: under 1 s),
//   - the CPU of the half second after it (goal: under 0.25 s),
//   - the time a receive on the lost port takes (goal: under 0.5 s),
// and then the time an open takes to give up on a refused address and on a
// server that takes the connection and never answers (goal: within the
// connect limit and half a second).
//
//     build-release/bench/network_bench

#include "NetworkServer.h"

#include "FakeDialogs.h"
#include "TempFolder.h"
#include "link/Identify.h"
#include "link/Transport.h"
#include "platform/NetworkSerialPort.h"
#include "platform/QtClock.h"
#include "platform/QtEventPump.h"
#include "platform/QtSerialPort.h"
#include "readings/Acquisition.h"

#include "BenchFigures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>
#include <cstdio>

using namespace meterlink;
using namespace session;

using bench::cpuSeconds;
using bench::runFor;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TempFolder dir;
    const QString folder = QString::fromStdString(dir.path());
    MetersimProcess meter;
    Ser2netProcess server;
    std::string why;
    if (!meter.start(folder, {"--baud", "9600"}, why)) {
        std::fprintf(stderr, "metersim: %s\n", why.c_str());
        return 1;
    }
    const int rfc = freeLocalPort();
    const std::vector<Ser2netProcess::Port> served{{true, rfc, meter.device(), 9600}};
    if (!server.start(folder + "/ser2net.yaml", served, why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    writeAddressFile(folder, 5, "rfc2217://127.0.0.1:" + std::to_string(rfc));

    platform::QtSerialPort port{dir.path() + "/ports"};
    platform::QtClock clock;
    platform::QtEventPump pump{clock};
    FakeDialogs dialogs;
    Session s{port, clock, pump, dialogs};
    s.settings.ComPort = 5;
    s.settings.BaudIdx = 5;
    OpenAndIdentify(s);
    if (s.meter.PortFail || s.link.CommFail) {
        std::fprintf(stderr, "the meter did not answer through the server: %s\n",
                     port.errorText().c_str());
        return 1;
    }

    QElapsedTimer sinceKill;
    qint64 faultAfterMs = -1;
    int faults = 0;
    port.setFaultHandler([&](const std::string&) {
        ++faults;
        faultAfterMs = sinceKill.elapsed();
    });
    std::size_t readings = 0;
    double cpu = -1;
    {
        readings::Acquisition acq(s, readings::Variant::List);
        acq.subscribe([&](const std::string&) { ++readings; });
        acq.open();
        acq.startLoop();
        QTimer::singleShot(1000, [&] {
            sinceKill.start();
            server.kill();
        });
        runFor(2000);
        const double cpu0 = cpuSeconds();
        runFor(500);
        cpu = cpuSeconds() - cpu0;
    }
    std::printf("server killed mid-read (%zu readings): lost port told %d time(s), %lld ms after "
                "the kill (goal: under 1000 ms); the next 0.5 s took %.4f s CPU (goal: under "
                "0.25 s)\n",
                readings, faults, static_cast<long long>(faultAfterMs), cpu);

    QElapsedTimer receive;
    receive.start();
    awaitReply(s);
    std::printf("a receive on the lost port: %s after %lld ms (goal: under 500 ms)\n",
                s.link.CommFail ? "failed" : "SUCCEEDED",
                static_cast<long long>(receive.elapsed()));

    writeAddressFile(folder, 8, "tcp://127.0.0.1:" + std::to_string(freeLocalPort()));
    s.settings.ComPort = 8;
    QElapsedTimer refused;
    refused.start();
    OpenAndIdentify(s);
    std::printf("an open of a refused address gave up after %lld ms (goal: under %d ms)\n",
                static_cast<long long>(refused.elapsed()),
                platform::NetworkSerialPort::kConnectLimitMs + 500);

    QTcpServer silent;
    silent.listen(QHostAddress::LocalHost, 0);
    platform::NetworkSerialPort silentPort;
    silentPort.setAddress(*platform::parseNetworkAddress("rfc2217://127.0.0.1:" +
                                                         std::to_string(silent.serverPort())));
    QElapsedTimer unanswered;
    unanswered.start();
    const bool opened = silentPort.open(1, "9600,n,8,1");
    std::printf("an open of a server that never answers %s after %lld ms (goal: under %d ms)\n",
                opened ? "SUCCEEDED" : "gave up", static_cast<long long>(unanswered.elapsed()),
                platform::NetworkSerialPort::kConnectLimitMs + 500);
    return 0;
}
