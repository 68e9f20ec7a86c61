// Real time: meters behind a real network serial server. A metersim
// pseudo-terminal is served by ser2net on 127.0.0.1 (rfc2217 and raw TCP),
// and the program's own routines talk to it through ports/COMn files that
// hold the addresses, over the real network port and the Qt event loop.

#include "NetworkServer.h"

#include "CoreApp.h"
#include "FakeDialogs.h"
#include "RunUntil.h"
#include "TempFolder.h"
#include "link/Establish.h"
#include "link/Identify.h"
#include "link/Settings.h"
#include "link/Transport.h"
#include "memory/GetSetup.h"
#include "memory/MemoryReader.h"
#include "memory/TablePlans.h"
#include "nvmfiles/NvmFiles.h"
#include "platform/NetworkSerialPort.h"
#include "platform/QtClock.h"
#include "platform/QtEventPump.h"
#include "platform/QtSerialPort.h"
#include "readings/Acquisition.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace memory;
using namespace meterlink;
using namespace session;

// How fast a lost server is noticed and what it costs meanwhile,
// network_bench prints; here only what holds on any machine is checked.

namespace {

// How long an open may take to give up on an address that cannot be
// reached: the connect limit, with room for a loaded machine.
constexpr qint64 kOpenGivesUpMs = 3 * platform::NetworkSerialPort::kConnectLimitMs;

constexpr int kRfc2217Com = 5;
constexpr int kTcpCom = 6;

class NetworkPort : public ::testing::Test {
  protected:
    CoreAppFirst app;
    TempFolder dir;
    const QString folder = QString::fromStdString(dir.path());
    MetersimProcess meter;
    Ser2netProcess server;
    std::vector<Ser2netProcess::Port> served;
    platform::QtSerialPort port{dir.path() + "/ports"};
    platform::QtClock clock;
    platform::QtEventPump pump{clock};
    FakeDialogs dialogs;
    Session s{port, clock, pump, dialogs};
    QString oldFolder = QDir::currentPath();

    void TearDown() override {
        port.close();
        server.stop();
        meter.stop();
        QDir::setCurrent(oldFolder);
    }

    // metersim with `options`, served by ser2net as rfc2217 (COM5) and as
    // raw TCP at a fixed `tcpBaud` (COM6).
    void startServedMeter(const QStringList& options, int tcpBaud = 9600) {
        std::string why;
        ASSERT_TRUE(meter.start(folder, options, why)) << why;
        const int rfc = freeLocalPort();
        int tcp = freeLocalPort();
        while (tcp == rfc)
            tcp = freeLocalPort();
        served = {{true, rfc, meter.device(), 9600}, {false, tcp, meter.device(), tcpBaud}};
        ASSERT_TRUE(server.start(folder + "/ser2net.yaml", served, why)) << why;
        writeAddressFile(folder, kRfc2217Com, "rfc2217://127.0.0.1:" + std::to_string(rfc));
        writeAddressFile(folder, kTcpCom, "tcp://127.0.0.1:" + std::to_string(tcp));
    }

    std::string rfcAddress() const {
        return "rfc2217://127.0.0.1:" + std::to_string(served.at(0).port);
    }

    // One OpenAndIdentify at port `com` and rate index `baudIdx`.
    void identify(int com, std::int16_t baudIdx) {
        s.settings.ComPort = std::int16_t(com);
        s.settings.BaudIdx = baudIdx;
        OpenAndIdentify(s);
    }
};

// The scan tries the saved rate (9600) first; the meter is at 19200: the
// rate travels through ser2net to the pseudo-terminal, where metersim reads
// it, and the meter answers only then. Get Setup and a memory table follow
// over the same connection.
TEST_F(NetworkPort, ScanFindsTheRateThroughTheServerThenSetupAndATableRead) {
    startServedMeter({"--baud", "19200", "--family", "1"});
    QDir::setCurrent(folder);
    dir.write("Settings.SSS", "15021\r\n"); // saved rate: 9600
    SettingsFile settings(s);
    settings.load();
    s.settings.ComPort = kRfc2217Com;
    s.settings.BaudIdx = 7; // "Unknown": every rate, from the saved one

    EXPECT_EQ(port.deviceFor(kRfc2217Com), rfcAddress()) << "what Establish shows for the port";
    std::vector<int> rates;
    EstablishProgress progress;
    progress.attempting = [&](std::int16_t, std::int16_t baudIdx) { rates.push_back(baudIdx); };
    const EstablishOutcome outcome = establish(s, settings, false, progress);
    ASSERT_TRUE(outcome.established) << port.errorText() << meter.log();
    EXPECT_EQ(rates, (std::vector<int>{5, 6})) << "9600 first, then 19200";
    EXPECT_EQ(s.settings.BaudIdx, 6);
    EXPECT_EQ(port.baudRate(), 19200);
    EXPECT_EQ(s.meter.MeterType, 1);
    EXPECT_NE(meter.log().find("<- *0X16D"), std::string::npos) << meter.log();

    struct NoView : GetSetupView {
        std::string caption;
        void showStatus(const std::string& c, std::uint32_t) override { caption = c; }
        void setBusy(bool) override {}
        void reached(Milestone) override {}
    } view;
    EXPECT_TRUE(getSetup(s, view)) << view.caption << meter.log();
    EXPECT_EQ(s.memory.SetupImage.size(), 128u);

    const auto plan = memory::planFor(memory::Table::MainNv, s.meter.family());
    ASSERT_TRUE(plan);
    const TableRead read = readTable(s, *plan);
    EXPECT_EQ(read.blocksFailed, 0) << meter.log();
    EXPECT_FALSE(read.cut);
    EXPECT_TRUE(port.isOpen());
}

// The continuous output through the server for a few dozen readings (about
// a quarter of a second at 9600 baud): they come whole, as from a local
// port (every one the meter's "+00012.3" and its carriage return), and End
// stops the output.
TEST_F(NetworkPort, ListRunOfAFewSeconds) {
    startServedMeter({"--baud", "9600"});
    identify(kRfc2217Com, 5);
    ASSERT_FALSE(s.meter.PortFail) << port.errorText();
    ASSERT_FALSE(s.link.CommFail) << meter.log();

    std::vector<std::string> readings;
    {
        readings::Acquisition acq(s, readings::Variant::List);
        acq.subscribe([&](const std::string& r) { readings.push_back(r); });
        acq.open();
        acq.startLoop();
        runUntil([&] { return readings.size() >= 30; }, 30'000);
    }
    ASSERT_GE(readings.size(), 30u) << meter.log();
    for (const std::string& r : readings)
        EXPECT_EQ(r, "+00012.3\r") << "a reading cut wrongly";
    // The stop command on its way through the server to the meter.
    auto stopped = [&] {
        const std::string log = meter.log();
        const size_t start = log.find("<- *0A0");
        return start != std::string::npos && log.find("<- *0A1", start) != std::string::npos;
    };
    EXPECT_TRUE(runUntil(stopped)) << "the output was stopped\n" << meter.log();
}

// A file into the meter and back out through the server: every word the
// file carries is in the meter and comes back in the second file.
TEST_F(NetworkPort, NvmFileRoundTrip) {
    startServedMeter({"--baud", "9600", "--address", "1"});
    identify(kRfc2217Com, 5);
    ASSERT_FALSE(s.link.CommFail) << port.errorText() << meter.log();

    const unsigned highest[] = {0x1F, 0x3F, 0x5F, 0x7F, 0xA0};
    auto wordAt = [](unsigned loc) { return 0xA000 + loc; };
    {
        std::ofstream out(dir.file("in.NVM"), std::ios::binary);
        for (unsigned b = 0; b < 5; ++b) {
            for (unsigned i = 0; i < (b == 4 ? 33u : 32u); ++i) {
                char w[5];
                std::snprintf(w, sizeof w, "%04X", wordAt(highest[b] - i));
                out << w;
            }
            out << "\r\n";
        }
    }
    ASSERT_TRUE(nvmfiles::fileToMeter(s, dir.file("in.NVM"))) << meter.log();
    ASSERT_TRUE(nvmfiles::meterToFile(s, dir.file("out.NVM"))) << meter.log();

    std::ifstream back(dir.file("out.NVM"), std::ios::binary);
    std::string line;
    for (unsigned b = 0; b < 5; ++b) {
        ASSERT_TRUE(std::getline(back, line)) << "block " << b;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ASSERT_EQ(line.size(), (b == 4 ? 33u : 32u) * 4) << "block " << b;
        for (unsigned i = 0; i * 4 < line.size(); ++i) {
            const unsigned loc = highest[b] - i;
            if (loc >= 0x3B && loc <= 0x3F) continue; // block 2 leaves these out
            if (loc == 0x6D) continue;                // the meter keeps its version and family
            EXPECT_EQ(std::stoul(line.substr(i * 4, 4), nullptr, 16), wordAt(loc))
                << "location " << loc;
        }
    }
}

// Raw TCP to a server at a fixed 4800: the program's own rate goes nowhere,
// so identification at 9600 reaches the meter all the same.
TEST_F(NetworkPort, TcpAtTheServersFixedRate) {
    startServedMeter({"--baud", "4800"}, 4800);
    EXPECT_EQ(port.deviceFor(kTcpCom), "tcp://127.0.0.1:" + std::to_string(served.at(1).port));
    identify(kTcpCom, 5);
    EXPECT_FALSE(s.meter.PortFail) << port.errorText();
    EXPECT_FALSE(s.link.CommFail) << meter.log();
    EXPECT_EQ(s.meter.MeterType, 1);
    EXPECT_NE(meter.log().find("<- *0X16D"), std::string::npos) << meter.log();
}

// The command-line companion reaches the same meter by the address itself,
// the rate set on the server as the program sets it.
TEST_F(NetworkPort, MeterctlIdentifiesTheMeterByItsAddress) {
    startServedMeter({"--baud", "19200", "--family", "1"});
    QProcess ctl;
    ctl.start(METERCTL_PATH, {"identify", "--port", QString::fromStdString(rfcAddress()), "--baud",
                              "19200", "--json"});
    ASSERT_TRUE(ctl.waitForFinished(20000));
    const std::string out = ctl.readAllStandardOutput().toStdString();
    EXPECT_EQ(ctl.exitCode(), 0) << out << ctl.readAllStandardError().toStdString();
    EXPECT_NE(out.find("\"family\": \"DPM\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"baud\": 19200"), std::string::npos) << out;
    EXPECT_NE(meter.log().find("<- *0X16D"), std::string::npos) << meter.log();
}

// An address that cannot be reached fails the open within the connect
// limit, with a message naming the host and why; nothing hangs, and the
// next open of a good address works.
TEST_F(NetworkPort, UnreachableAddressesSayWhyAndTheLinkStaysUsable) {
    startServedMeter({"--baud", "9600"});
    // An empty label: the name is refused on this machine without asking
    // any name server.
    const struct {
        std::string address;
        std::string host;
        std::string reason;
    } cases[] = {
        {"tcp://127.0.0.1:" + std::to_string(freeLocalPort()), "127.0.0.1", "connection refused"},
        {"rfc2217://127.0.0.1:" + std::to_string(freeLocalPort()), "127.0.0.1",
         "connection refused"},
        {"rfc2217://meter-server..invalid:4001", "meter-server..invalid", "name not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        writeAddressFile(folder, 8, c.address);
        QElapsedTimer took;
        took.start();
        identify(8, 5);
        EXPECT_LT(took.elapsed(), kOpenGivesUpMs);
        EXPECT_TRUE(s.meter.PortFail);
        EXPECT_FALSE(port.isOpen());
        const std::string why = port.errorText();
        EXPECT_NE(why.find(c.host), std::string::npos) << why;
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;

        identify(kRfc2217Com, 5);
        EXPECT_FALSE(s.meter.PortFail) << port.errorText();
        EXPECT_FALSE(s.link.CommFail) << meter.log();
    }
}

// ser2net killed while the readings stream: the port is lost the way an
// unplugged adapter is (closed, the fault handler told once, naming the
// server), a receive on it fails without waiting out its silence limit, and
// once the server is back the next open works.
TEST_F(NetworkPort, ServerKilledMidReadIsALostPort) {
    startServedMeter({"--baud", "9600"});
    identify(kRfc2217Com, 5);
    ASSERT_FALSE(s.link.CommFail) << port.errorText() << meter.log();

    int faults = 0;
    std::string why;
    port.setFaultHandler([&](const std::string& text) {
        ++faults;
        why = text;
    });
    size_t readingsAtKill = 0;
    size_t readings = 0;
    {
        readings::Acquisition acq(s, readings::Variant::List);
        acq.subscribe([&](const std::string&) { ++readings; });
        acq.open();
        acq.startLoop();
        EXPECT_TRUE(runUntil([&] { return readings > 0; })) << "the readings begin";
        readingsAtKill = readings;
        server.kill();
        EXPECT_TRUE(runUntil([&] { return faults > 0; })) << "the lost port was told";
        EXPECT_FALSE(port.isOpen());
        // Whatever else the loss would raise has come by now.
        runFor(500);
    }
    EXPECT_GT(readingsAtKill, 0u) << "the readings had begun";
    EXPECT_EQ(faults, 1);
    EXPECT_NE(why.find("127.0.0.1:" + std::to_string(served.at(0).port)), std::string::npos) << why;
    EXPECT_NE(why.find("lost"), std::string::npos) << why;

    // A receive on the lost port fails without waiting: with a silence
    // limit of a minute, one that waited could not end within the guard.
    const std::int64_t usualTimeoutUs = s.link.ReplyTimeoutUs;
    s.link.ReplyTimeoutUs = 60'000'000;
    QElapsedTimer receive;
    receive.start();
    awaitReply(s);
    EXPECT_EQ(s.link.CommFail, 1);
    EXPECT_LT(receive.elapsed(), 20'000) << "the receive waited for the silence limit";
    s.link.ReplyTimeoutUs = usualTimeoutUs;

    std::string err;
    ASSERT_TRUE(server.start(folder + "/ser2net.yaml", served, err)) << err;
    identify(kRfc2217Com, 5);
    EXPECT_FALSE(s.meter.PortFail) << port.errorText();
    EXPECT_FALSE(s.link.CommFail) << meter.log();
}

} // namespace
