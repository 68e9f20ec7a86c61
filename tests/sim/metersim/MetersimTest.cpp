// Real time, end to end: the program's transport through the Qt serial
// layer and a ports/COMn link to a running metersim.

#include "FakeDialogs.h"
#include "TempFolder.h"
#include "link/Transport.h"
#include "platform/QtClock.h"
#include "platform/QtEventPump.h"
#include "platform/QtSerialPort.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

using namespace meterlink;
using namespace session;

namespace {

// One application object for the whole test binary, created on the first call and never deleted.
// `argc` and `argv` are static because QCoreApplication keeps references to them for as long as it
// lives.
QCoreApplication& qapp() {
    static int argc = 1;
    static char name[] = "sim_metersim";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

// Runs a real metersim on a temporary folder; the program's COM2 is the link that metersim makes
// at ports/COM2.
struct Metersim : ::testing::Test {
    TempFolder folder;
    const QString dir = QFile::decodeName(folder.path().c_str());
    QProcess sim;
    QString link() const { return dir + "/ports/COM2"; }

    // The default meter: address 5 at 9600 baud.
    void SetUp() override { start({"--address", "5", "--baud", "9600"}); }
    // Polls every 10 ms, for up to 10 s, until the link exists, since that is metersim's sign that
    // it is ready. On failure the test shows metersim's stderr.
    void start(const QStringList& args) {
        // A QCoreApplication must exist before QProcess is used.
        qapp();
        ASSERT_TRUE(QFileInfo(dir).isDir());
        sim.setProgram(QStringLiteral(METERSIM_PATH));
        sim.setArguments(QStringList{"--dir", dir} + args);
        sim.start();
        ASSERT_TRUE(sim.waitForStarted(5000)) << sim.errorString().toStdString();
        // Ready once its link is there.
        QDeadlineTimer ready(10000);
        while (!QFileInfo(link()).isSymLink() && !ready.hasExpired())
            QThread::msleep(10);
        ASSERT_TRUE(QFileInfo(link()).isSymLink()) << sim.readAllStandardError().toStdString();
    }
    // Only stops metersim if it is still running; tests that stopped it themselves skip this.
    void TearDown() override {
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            sim.waitForFinished(5000);
        }
    }
};

TEST_F(Metersim, AnswersThroughTheQtSerialLayerAndStopsCleanly) {
    // The port is given the ports folder, so `open(2, …)` reaches metersim's COM2 link.
    platform::QtSerialPort port{(dir + "/ports").toStdString()};
    platform::QtClock clock;
    platform::QtEventPump pump{clock};
    FakeDialogs dialogs;
    Session s{port, clock, pump, dialogs};
    s.meter.setFamily(Family::Dpm);

    ASSERT_TRUE(port.open(2, "9600,n,8,1")) << port.errorText();
    // The character time is set to 1 at 9600 baud and doubled to 2 at 4800 below.
    s.link.CharTime = 1;
    // Cleared so nothing left over from earlier counts as this command's reply.
    s.link.RcvStr = "";
    sendLine(s, "*0X16D");
    // The identity reply "4001" is version 40, family 01. In "A5", the upper digit is the
    // 9600-baud code and the lower one is address 5.
    awaitReply(s);
    EXPECT_FALSE(s.link.CommFail);
    EXPECT_EQ(s.link.RcvStr, "4001");
    sendLine(s, "*5J132");
    awaitReply(s);
    EXPECT_EQ(s.link.RcvStr, "A5");

    // The program at another rate than the meter's: silence.
    port.close();
    // The meter stays at 9600 baud, so at 4800 it hears garbage and never answers, and the link
    // reports CommFail.
    ASSERT_TRUE(port.open(2, "4800,n,8,1")) << port.errorText();
    s.link.CharTime = 2;
    s.link.RcvStr = "";
    sendLine(s, "*0X16D");
    awaitReply(s);
    EXPECT_TRUE(s.link.CommFail);
    EXPECT_EQ(s.link.RcvStr, "");
    port.close();

    // A clean stop means exit code 0 and the link removed.
    sim.terminate(); // SIGTERM, as Ctrl-C would
    ASSERT_TRUE(sim.waitForFinished(5000));
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0);
    EXPECT_FALSE(QFileInfo(link()).isSymLink()) << "the link is removed on the way out";
    const std::string log = sim.readAllStandardOutput().toStdString();
    // On stdout, "<-" marks a command received and "->" a reply sent; bytes that arrived at the
    // wrong rate are logged with that rate.
    EXPECT_NE(log.find("<- *0X16D"), std::string::npos) << log;
    EXPECT_NE(log.find("-> 4001<CR>"), std::string::npos) << log;
    EXPECT_NE(log.find("bytes at 4800 baud"), std::string::npos) << log;
}

struct MetersimFaults : Metersim {
    // Empty, so each test starts metersim with its own fault arguments.
    void SetUp() override {}
};

TEST_F(MetersimFaults, NoisyLineThenTheAdapterVanishes) {
    // The meter is silent, the line carries 3 bytes of noise every 50 ms, and the adapter vanishes
    // at 1.5 s.
    start({"--fault", "silent", "--fault", "noise:50:3", "--fault", "vanish-at:1.5"});
    platform::QtSerialPort port{(dir + "/ports").toStdString()};
    platform::QtClock clock;
    platform::QtEventPump pump{clock};
    std::string lost;
    // Records why the port closed when its device disappears.
    port.setFaultHandler([&](const std::string& why) { lost = why; });
    ASSERT_TRUE(port.open(2, "9600,n,8,1")) << port.errorText();

    // Noise, never a carriage return, whatever is asked, until at 1.5 s the
    // pseudo-terminal closes and the port sees its device go (ten times
    // that is the limit).
    port.write("*0X16D\r");
    std::string heard;
    // The wait is capped at 15 s; the loop ends as soon as the port has closed itself.
    const std::int64_t give = clock.nowUs() + 15'000'000;
    while (port.isOpen() && clock.nowUs() < give) {
        pump.waitUntil(give, &port);
        heard += port.readAll();
    }
    // At least one 3-byte noise burst must have arrived, with no carriage return anywhere in it.
    EXPECT_GE(heard.size(), 3u);
    EXPECT_EQ(heard.find('\r'), std::string::npos) << heard;
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(lost.empty());
    EXPECT_FALSE(QFileInfo(link()).isSymLink()) << "the link goes with the adapter";
    // The handler captures `lost` by reference, and `lost` is destroyed before `port`, so the
    // handler is cleared first.
    port.setFaultHandler(nullptr);

    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(5000));
    EXPECT_EQ(sim.exitCode(), 0);
    const std::string log = sim.readAllStandardOutput().toStdString();
    EXPECT_NE(log.find("the adapter has vanished"), std::string::npos) << log;
}

TEST_F(MetersimFaults, TheAdapterComesBackAndGoesAgain) {
    // The adapter is there for 2 s, gone for 0.5 s, and this repeats.
    start({"--fault", "vanish-every:2:0.5"});
    platform::QtSerialPort port{(dir + "/ports").toStdString()};
    platform::QtClock clock;
    platform::QtEventPump pump{clock};
    std::string lost;
    port.setFaultHandler([&](const std::string& why) { lost = why; });
    // Two rounds prove the adapter comes back and then goes away again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(port.open(2, "9600,n,8,1")) << port.errorText();
        // The meter answers through the new pseudo-terminal, while the
        // adapter is there (two seconds each time)...
        port.write("*0X16D\r");
        std::string heard;
        const std::int64_t answer = clock.nowUs() + 2'000'000;
        // Reads for up to 2 s, stopping at the reply's carriage return or if the port closes.
        while (heard.find('\r') == std::string::npos && port.isOpen() && clock.nowUs() < answer) {
            pump.waitUntil(answer, &port);
            heard += port.readAll();
        }
        EXPECT_EQ(heard, "4001\r");
        // ... until the adapter goes again, the link with it.
        lost.clear();
        // Waits up to 10 s for the device to go and the port to close itself; data read meanwhile
        // is thrown away.
        const std::int64_t give = clock.nowUs() + 10'000'000;
        while (port.isOpen() && clock.nowUs() < give) {
            pump.waitUntil(give, &port);
            port.readAll();
        }
        EXPECT_FALSE(port.isOpen());
        EXPECT_FALSE(lost.empty());
        // Closed explicitly so that the next round's `open` starts from a closed port.
        port.close();
        // Put back in half a second later, behind the same link.
        const std::int64_t back = clock.nowUs() + 5'000'000;
        // Polls for the new link every 20 ms, for up to 5 s, through the pump, so Qt events keep
        // being handled.
        while (!QFileInfo(link()).isSymLink() && clock.nowUs() < back)
            pump.waitUntil(clock.nowUs() + 20'000, nullptr);
        ASSERT_TRUE(QFileInfo(link()).isSymLink()) << "the adapter did not come back";
    }
    port.setFaultHandler(nullptr);
    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(5000));
    const std::string log = sim.readAllStandardOutput().toStdString();
    EXPECT_NE(log.find("the adapter is back"), std::string::npos) << log;
}

// The base fixture's SetUp is empty, so no metersim is running yet; this one fails on its command
// line, exits with code 2 and writes "unknown fault" to stderr.
TEST_F(MetersimFaults, BadCommandLineEndsWithCodeTwo) {
    qapp();
    QProcess bad;
    bad.start(QStringLiteral(METERSIM_PATH), {"--fault", "smoke"});
    ASSERT_TRUE(bad.waitForFinished(5000));
    EXPECT_EQ(bad.exitCode(), 2);
    EXPECT_NE(bad.readAllStandardError().toStdString().find("unknown fault"), std::string::npos);
}

} // namespace
