// Real-time tests of the Qt serial layer through a pseudo-terminal.

#include "PtyPair.h"

#include "FakeDialogs.h"
#include "TempFolder.h"
#include "link/Transport.h"
#include "platform/QtClock.h"
#include "platform/QtEventPump.h"
#include "platform/QtSerialPort.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The times this thread has slept and been woken.
long threadWakeUps() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw;
}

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

TEST_F(QtLink, FarEndClosedMidReceiveFailsOnceAndDoesNotSpin) {
    ASSERT_TRUE(port.open(7, "9600,n,8,1"));
    int faults = 0;
    port.setFaultHandler([&](const std::string&) { ++faults; });
    sendLine(s, "*0B1");
    QTimer::singleShot(200, [&] { pty.closeFarEnd(); });

    const auto start = clock.nowMs();
    awaitReply(s);
    EXPECT_TRUE(s.link.CommFail);
    EXPECT_LT(clock.nowMs() - start, 2100);
    EXPECT_FALSE(port.isOpen());

    // Afterwards the program waits as usual: a closed port raises no storm
    // of errors and costs no CPU.
    const double cpu = cpuSeconds();
    WaitMs(s, 500);
    awaitReply(s);
    EXPECT_TRUE(s.link.CommFail);
    EXPECT_LT(cpuSeconds() - cpu, 0.25);
    EXPECT_EQ(faults, 1);
}

TEST_F(QtLink, LostPortSaysTheDeviceWentAway) {
    ASSERT_TRUE(port.open(7, "9600,n,8,1"));
    port.setRts(true); // fails on a pseudo-terminal, leaving "Inappropriate ioctl" behind
    std::string why;
    port.setFaultHandler([&](const std::string& text) { why = text; });
    QTimer::singleShot(50, [&] { pty.closeFarEnd(); });
    WaitMs(s, 300);
    std::printf("lost-port text: %s\n", why.c_str());
    EXPECT_NE(why.find("went away"), std::string::npos) << why;
    EXPECT_NE(why.find("COM7"), std::string::npos) << why;
    EXPECT_EQ(why.find("ioctl"), std::string::npos) << why;
}

// A line that brings junk every 50 ms and never a carriage return: the
// receive fails within its limit, sleeping between the pieces.
TEST_F(QtLink, NoisyLineFailsWithinTheLimitWithoutSpinning) {
    ASSERT_TRUE(port.open(7, "9600,n,8,1"));
    QTimer noise;
    noise.setTimerType(Qt::PreciseTimer);
    QObject::connect(&noise, &QTimer::timeout, [&] { pty.write("\x9A\x05"); });
    noise.start(50);
    sendLine(s, "*0J132");
    const double cpu = cpuSeconds();
    const auto start = clock.nowUs();
    awaitReply(s);
    const auto took = clock.nowUs() - start;
    EXPECT_TRUE(s.link.CommFail);
    EXPECT_LE(took, replyLimitUs(s) + 50'000);
    EXPECT_GE(took, 2'000'000) << "the noise kept the reply going past the first time-out";
    EXPECT_LT(cpuSeconds() - cpu, 0.2) << "no spinning";
}

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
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
    pty.write("abc");
    runFor(100);
    EXPECT_EQ(notified, 0);
    pty.write("de");
    runFor(100);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(got, "abcde");

    pty.write("xy");
    runFor(100);
    EXPECT_EQ(notified, 1);
    port.setDataReadyThreshold(1);
    runFor(100);
    EXPECT_EQ(got, "abcdexy");

    port.setDataReadyThreshold(9);
    pty.write("z");
    pty.closeFarEnd();
    runFor(200);
    EXPECT_FALSE(port.isOpen());
    EXPECT_GE(notified, 3);
}

// Readings whose bytes come one at a time at the line's pace (as from a
// UART, or a pseudo-terminal): with the count of a reading asked for, the
// program's thread is woken about once a reading, not at every byte, and
// nothing is lost.
TEST_F(QtLink, BytesAtTheLinesPaceWakeTheProgramAboutOnceACount) {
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
    const long before = threadWakeUps();
    std::thread line([&] {
        for (int i = 0; i < readings; ++i)
            for (char c : reading) {
                pty.write(std::string(1, c));
                std::this_thread::sleep_for(std::chrono::microseconds(521));
            }
    });
    for (int i = 0; i < 100 && got.size() < reading.size() * readings; ++i)
        runFor(50);
    const long woken = threadWakeUps() - before;
    line.join();
    std::string all;
    for (int i = 0; i < readings; ++i)
        all += reading;
    EXPECT_EQ(got, all);
    EXPECT_LE(woken, 3 * readings) << "woken at every byte: " << woken;
}

// Readings handed over in blocks, as a USB adapter does (19200 baud,
// readings of 9 bytes; every 4 ms: 7-8 bytes a block; every 1 ms: about 2):
// nothing is lost or reordered, the program is woken about once a reading,
// and a read rarely holds two readings (the terminal would report the block
// that completes the count alone; a look that finds the next block too
// leaves it for the next read). A short reading after the stream, and then
// silence, is still reported once asked for.
TEST_F(QtLink, BytesInAnAdaptersBlocksAreReadAboutOnceAReadingWithoutLoss) {
    for (int blockMs : {4, 1}) {
        SCOPED_TRACE(::testing::Message() << "blocks every " << blockMs << " ms");
        ASSERT_TRUE(port.open(7, "19200,n,8,1"));
        const std::string reading = "+00012.3\r";
        const int readings = 400;
        std::string stream;
        for (int i = 0; i < readings; ++i)
            stream += reading;
        std::string got;
        int twoInOneRead = 0;
        const int streaming = port.onDataReady([&] {
            const std::size_t before = got.size() % reading.size();
            const std::string chunk = port.readAll();
            got += chunk;
            if ((before + chunk.size()) / reading.size() >= 2) ++twoInOneRead;
            // The rest of the reading under way, or the whole next one.
            port.setDataReadyThreshold(int(reading.size() - got.size() % reading.size()));
        });
        port.setDataReadyThreshold(int(reading.size()));
        const long before = threadWakeUps();
        std::thread line([&] {
            // What the line carried since the last block goes over in one piece.
            auto next = std::chrono::steady_clock::now();
            const double perBlock = 19200.0 / 10 * blockMs / 1000;
            double carried = 0;
            std::size_t sent = 0;
            while (sent < stream.size()) {
                next += std::chrono::milliseconds(blockMs);
                std::this_thread::sleep_until(next);
                carried += perBlock;
                const std::size_t upTo = std::min(stream.size(), std::size_t(carried));
                pty.write(stream.substr(sent, upTo - sent));
                sent = upTo;
            }
        });
        for (int i = 0; i < 100 && got.size() < stream.size(); ++i)
            runFor(50);
        const long woken = threadWakeUps() - before;
        line.join();
        EXPECT_EQ(got, stream);
        EXPECT_LE(woken, 3 * readings) << "woken at every byte: " << woken;
        EXPECT_LE(twoInOneRead, readings / 10);

        // A shorter reading, then silence: the count asked for never comes.
        port.removeDataReady(streaming);
        const int last = port.onDataReady([&] { got += port.readAll(); });
        port.setDataReadyThreshold(int(reading.size()));
        pty.write("+9.9\r");
        runFor(100);
        EXPECT_EQ(got, stream) << "reported before the count";
        port.setDataReadyThreshold(1);
        runFor(100);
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
    runFor(100);
    EXPECT_EQ(calls, "1");
    pty.write("b");
    runFor(100);
    EXPECT_EQ(calls, "13");
}

// Exit from a wait: the handler ends the link and quits the application;
// the wait returns at once, later waits and receives do too, and nothing
// spins although no nested event loop runs any more.
TEST_F(QtLink, EndingAndQuittingEndEveryWaitWithoutSpinning) {
    ASSERT_TRUE(port.open(7, "9600,n,8,1"));
    double waitedS = -1, cpu = -1;
    bool quitting = false;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(100, [&] {
            endLink(s);
            QCoreApplication::quit();
        });
        const double cpu0 = cpuSeconds();
        const auto start = clock.nowUs();
        WaitSeconds(s, 3.0f);
        s.link.SendStr = "*0B1";
        awaitReply(s);
        WaitMs(s, 1000);
        waitedS = (clock.nowUs() - start) / 1e6;
        // A loop that knows nothing of the ending sleeps its length, not spins.
        const auto end = clock.nowUs() + 200'000;
        while (clock.nowUs() < end)
            pump.waitUntil(end, &port);
        quitting = pump.quitting();
        cpu = cpuSeconds() - cpu0;
    });
    QCoreApplication::exec();
    EXPECT_TRUE(quitting);
    EXPECT_TRUE(s.link.CommFail);
    EXPECT_LT(waitedS, 0.5);
    EXPECT_LT(cpu, 0.1);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
