// Real-time tests of the Qt serial layer through a pseudo-terminal.

#include "PtyPair.h"

#include "FakeDialogs.h"
#include "link/Transport.h"
#include "platform/QtClock.h"
#include "platform/QtEventPump.h"
#include "platform/QtSerialPort.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct QtLink : ::testing::Test {
    QTemporaryDir dir;
    PtyPair pty{dir.path().toStdString(), 7};
    platform::QtSerialPort port{pty.portsFolder()};
    platform::QtClock clock;
    platform::QtEventPump pump{clock};
    FakeDialogs dialogs;
    Session s{port, clock, pump, dialogs};

    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        s.meter.MeterType = 1;
        s.meter.MeterVersion = 0x40;
    }
};

TEST_F(QtLink, PortNumberGoesThroughTheLinkFolderFirst) {
    EXPECT_EQ(port.deviceFor(7), pty.portsFolder() + "/COM7");
    EXPECT_FALSE(port.open(8, "9600,n,8,1")) << "no COM8 link and no such device here";
    EXPECT_FALSE(port.errorText().empty());
    EXPECT_FALSE(port.isOpen());
}

TEST_F(QtLink, CommandGoesOutByteExactAndReplyComesBack) {
    ASSERT_TRUE(port.open(7, "9600,n,8,1")) << port.errorText();
    port.setRts(true); // harmless on a pseudo-terminal
    port.setDtr(true);
    s.link.SendStr = std::string("*0B1") + char(0) + char(0xFF);
    SendCommand(s);
    EXPECT_EQ(pty.read(7, 2000), std::string("*0B1") + char(0) + char(0xFF) + "\r");

    // The answer arrives while the receive waits on the event loop.
    QTimer::singleShot(50, [&] { pty.write(std::string("+12") + char(0xB0) + "5\r\n"); });
    ReceiveReply(s);
    EXPECT_EQ(s.link.CommFail, 0);
    EXPECT_EQ(s.link.RcvStr, std::string("+12") + char(0xB0) + "5");
    port.close();
    EXPECT_FALSE(port.isOpen());
}

TEST_F(QtLink, SecondOpenOfABusyPortFails) {
    ASSERT_TRUE(port.open(7, "9600,n,8,1"));
    platform::QtSerialPort other{pty.portsFolder()};
    EXPECT_FALSE(other.open(7, "9600,n,8,1"));
    EXPECT_FALSE(other.errorText().empty());
}

TEST_F(QtLink, FarEndClosedMidReceiveFailsOnceAndDoesNotSpin) {
    ASSERT_TRUE(port.open(7, "9600,n,8,1"));
    int faults = 0;
    port.setFaultHandler([&](const std::string&) { ++faults; });
    s.link.SendStr = "*0B1";
    SendCommand(s);
    QTimer::singleShot(200, [&] { pty.closeFarEnd(); });

    const auto start = clock.nowMs();
    ReceiveReply(s);
    EXPECT_EQ(s.link.CommFail, 1);
    EXPECT_LT(clock.nowMs() - start, 2100);
    EXPECT_FALSE(port.isOpen());

    // Afterwards the program waits as usual: a closed port raises no storm
    // of errors and costs no CPU.
    const double cpu = cpuSeconds();
    WaitMs(s, 500);
    ReceiveReply(s);
    EXPECT_EQ(s.link.CommFail, 1);
    EXPECT_LT(cpuSeconds() - cpu, 0.25);
    EXPECT_EQ(faults, 1);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
