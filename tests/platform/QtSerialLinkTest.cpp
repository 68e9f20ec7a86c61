// Real-time tests of the Qt serial layer through a pseudo-terminal.

#include "PtyPair.h"

#include "FakeDialogs.h"
#include "RunUntil.h"
#include "TempFolder.h"
#include "link/Transport.h"
#include "platform/QtClock.h"
#include "platform/QtEventPump.h"
#include "platform/QtSerialPort.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

using namespace meterlink;
using namespace session;

// What these waits cost (wake-ups per reading, CPU of a wait on a closed
// port, of a noisy line, after the ending) is printed by the benchmarks
// transport_bench and serial_wake_bench; here only what holds on any
// machine is checked.

namespace {

struct QtLink : ::testing::Test {
    TempFolder dir;
    PtyPair pty{dir.path(), 7};
    platform::QtSerialPort port{pty.portsFolder()};
    platform::QtClock clock;
    platform::QtEventPump pump{clock};
    FakeDialogs dialogs;
    Session s{port, clock, pump, dialogs};

    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        s.meter.setFamily(Family::Dpm);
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
    sendLine(s, std::string("*0B1") + char(0) + char(0xFF));
    EXPECT_EQ(pty.read(7, 2000), std::string("*0B1") + char(0) + char(0xFF) + "\r");

    // The answer arrives while the receive waits on the event loop.
    QTimer::singleShot(50, [&] { pty.write(std::string("+12") + char(0xB0) + "5\r\n"); });
    awaitReply(s);
    EXPECT_FALSE(s.link.CommFail);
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

TEST_F(QtLink, FarEndClosedMidReceiveFailsAtOnceAndIsToldOnce) {
    ASSERT_TRUE(port.open(7, "9600,n,8,1"));
    int faults = 0;
    port.setFaultHandler([&](const std::string&) { ++faults; });
    // A silence limit of a minute: a receive that waits it out instead of
    // ending on the lost port cannot come back within the hang guard below.
    s.link.ReplyTimeoutUs = 60'000'000;
    sendLine(s, "*0B1");
    QTimer::singleShot(200, [&] { pty.closeFarEnd(); });

    const auto start = clock.nowMs();
    awaitReply(s);
    EXPECT_TRUE(s.link.CommFail);
    EXPECT_LT(clock.nowMs() - start, 20'000) << "the receive waited for the silence limit";
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(faults, 1);

    // Afterwards the program waits as usual, and a receive on the closed
    // port fails without waiting either: a closed port raises no storm of
    // errors.
    WaitMs(s, 500);
    const auto again = clock.nowMs();
    awaitReply(s);
    EXPECT_TRUE(s.link.CommFail);
    EXPECT_LT(clock.nowMs() - again, 20'000) << "the receive waited for the silence limit";
    EXPECT_EQ(faults, 1);
}

TEST_F(QtLink, LostPortSaysTheDeviceWentAway) {
    ASSERT_TRUE(port.open(7, "9600,n,8,1"));
    port.setRts(true); // fails on a pseudo-terminal, leaving "Inappropriate ioctl" behind
    std::string why;
    port.setFaultHandler([&](const std::string& text) { why = text; });
    QTimer::singleShot(50, [&] { pty.closeFarEnd(); });
    for (int i = 0; i < 1000 && why.empty(); ++i)
        WaitMs(s, 10);
    std::printf("lost-port text: %s\n", why.c_str());
    EXPECT_NE(why.find("went away"), std::string::npos) << why;
    EXPECT_NE(why.find("COM7"), std::string::npos) << why;
    EXPECT_EQ(why.find("ioctl"), std::string::npos) << why;
}

// A line that brings junk every 50 ms and never a carriage return: the
// receive fails once its limit is over, the noise keeping it going past the
// first time-out but not for ever.
TEST_F(QtLink, NoisyLineFailsOnceItsLimitIsOver) {
    ASSERT_TRUE(port.open(7, "9600,n,8,1"));
    QTimer noise;
    noise.setTimerType(Qt::PreciseTimer);
    QObject::connect(&noise, &QTimer::timeout, [&] { pty.write("\x9A\x05"); });
    noise.start(50);
    sendLine(s, "*0J132");
    const auto start = clock.nowUs();
    awaitReply(s);
    const auto took = clock.nowUs() - start;
    EXPECT_TRUE(s.link.CommFail);
    EXPECT_GE(took, 2'000'000) << "the noise kept the reply going past the first time-out";
    // The limit is about 3 s; a receive that the noise keeps alive for ever
    // meets no end at all.
    EXPECT_LT(took, 10 * replyLimitUs(s)) << "the noise kept the reply going without end";
}

// A reader that asks for a number of bytes is not woken for fewer; it then
// reads everything waiting. Back to one byte, what waits is reported at
// once, and a far end going away is reported whatever the threshold.
TEST_F(QtLink, DataReadyThresholdHoldsNotificationsUntilThatManyBytesWait) {
    ASSERT_TRUE(port.open(7, "19200,n,8,1"));
    int notified = 0;
    std::string got;
    port.onDataReady([&] {
        ++notified;
        got += port.readAll();
    });
    port.setDataReadyThreshold(5);
    // The three bytes wait a while on their own: a reader woken for them
    // would have read them apart from the rest.
    pty.write("abc");
    runFor(100);
    pty.write("de");
    ASSERT_TRUE(runUntil([&] { return notified > 0; }));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(got, "abcde");

    pty.write("xy");
    runFor(100);
    EXPECT_EQ(notified, 1) << "woken for fewer than asked for: " << got;
    port.setDataReadyThreshold(1);
    ASSERT_TRUE(runUntil([&] { return got.size() >= 7; }));
    EXPECT_EQ(got, "abcdexy");

    port.setDataReadyThreshold(9);
    pty.write("z");
    pty.closeFarEnd();
    ASSERT_TRUE(runUntil([&] { return !port.isOpen(); }));
    EXPECT_GE(notified, 3);
}

// Readings whose bytes come one at a time at the line's pace (as from a
// UART, or a pseudo-terminal), with the count of a reading asked for:
// nothing is lost or reordered. (How often the program is woken meanwhile,
// serial_wake_bench prints.)
TEST_F(QtLink, BytesAtTheLinesPaceComeWholeWithACountAskedFor) {
    // 9600 baud, a byte every 521 us: the bytes keep up with the line even
    // when this machine is busy.
    ASSERT_TRUE(port.open(7, "9600,n,8,1"));
    const std::string reading = "+00012.3\r";
    const int readings = 60;
    std::string got;
    port.onDataReady([&] {
        got += port.readAll();
        // The rest of the reading under way, or the whole next one.
        port.setDataReadyThreshold(int(reading.size() - got.size() % reading.size()));
    });
    port.setDataReadyThreshold(int(reading.size()));
    std::string all;
    for (int i = 0; i < readings; ++i)
        all += reading;
    std::thread line([&] { writeBytesApart(pty, all, 521); });
    // About 0.3 s of line time.
    runUntil([&] { return got.size() >= all.size(); }, 10'000);
    line.join();
    EXPECT_EQ(got, all);
}

// Readings handed over in blocks, as a USB adapter does (19200 baud,
// readings of 9 bytes; every 4 ms: 7-8 bytes a block; every 1 ms: about 2):
// nothing is lost or reordered. A short reading after the stream, and then
// silence, is still reported once asked for, and not before. (Wake-ups per
// reading and reads that hold two readings, serial_wake_bench prints.)
TEST_F(QtLink, BytesInAnAdaptersBlocksComeWholeAndInOrder) {
    for (int blockMs : {4, 1}) {
        SCOPED_TRACE(::testing::Message() << "blocks every " << blockMs << " ms");
        ASSERT_TRUE(port.open(7, "19200,n,8,1"));
        const std::string reading = "+00012.3\r";
        const int readings = 400;
        std::string stream;
        for (int i = 0; i < readings; ++i)
            stream += reading;
        std::string got;
        const int streaming = port.onDataReady([&] {
            got += port.readAll();
            // The rest of the reading under way, or the whole next one.
            port.setDataReadyThreshold(int(reading.size() - got.size() % reading.size()));
        });
        port.setDataReadyThreshold(int(reading.size()));
        std::thread line([&] { writeInAdapterBlocks(pty, stream, 19200, blockMs); });
        // About 1.9 s of line time.
        runUntil([&] { return got.size() >= stream.size(); }, 20'000);
        line.join();
        EXPECT_EQ(got, stream);

        // A shorter reading, then silence: the count asked for never comes.
        port.removeDataReady(streaming);
        const int last = port.onDataReady([&] { got += port.readAll(); });
        port.setDataReadyThreshold(int(reading.size()));
        pty.write("+9.9\r");
        runFor(100);
        EXPECT_EQ(got, stream) << "reported before the count";
        port.setDataReadyThreshold(1);
        runUntil([&] { return got.size() > stream.size(); });
        EXPECT_EQ(got, stream + "+9.9\r");
        port.removeDataReady(last);
        port.close();
    }
}

// Handlers removed while the notification runs are not called (not even
// the one running, once more); one subscribed meanwhile waits for the next.
TEST_F(QtLink, HandlersChangedDuringANotificationTakeEffectSafely) {
    ASSERT_TRUE(port.open(7, "19200,n,8,1"));
    std::string calls;
    int second = 0, third = 0;
    const int first = port.onDataReady([&] {
        calls += "1";
        port.readAll();
        port.removeDataReady(first);
        port.removeDataReady(second);
        if (!third) third = port.onDataReady([&] { calls += "3"; });
    });
    second = port.onDataReady([&] { calls += "2"; });
    pty.write("a");
    ASSERT_TRUE(runUntil([&] { return !calls.empty(); }));
    EXPECT_EQ(calls, "1");
    pty.write("b");
    runUntil([&] { return calls.size() >= 2; });
    // Anything the removed ones would still have been called with is there
    // by the time the next byte has been reported.
    EXPECT_EQ(calls, "13");
}

// Exit from a wait: the handler ends the link and quits the application;
// the wait returns at once, later waits and receives do too, although no
// nested event loop runs any more; a loop that knows nothing of the ending
// still comes to its end. (The CPU these take, serial_wake_bench prints.)
TEST_F(QtLink, EndingAndQuittingEndEveryWait) {
    ASSERT_TRUE(port.open(7, "9600,n,8,1"));
    double waitedS = -1;
    bool quitting = false;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(100, [&] {
            endLink(s);
            QCoreApplication::quit();
        });
        const auto start = clock.nowUs();
        WaitSeconds(s, 3.0f);
        s.link.SendStr = "*0B1";
        awaitReply(s);
        WaitMs(s, 1000);
        waitedS = (clock.nowUs() - start) / 1e6;
        const auto end = clock.nowUs() + 200'000;
        while (clock.nowUs() < end)
            pump.waitUntil(end, &port);
        quitting = pump.quitting();
    });
    QCoreApplication::exec();
    EXPECT_TRUE(quitting);
    EXPECT_TRUE(s.link.CommFail);
    // The first wait alone lasts 3 s when the ending does not reach it.
    EXPECT_LT(waitedS, 3.0) << "a wait went on after the ending";
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
