#include "link/Transport.h"

#include "link/Identify.h"
#include "link/ReplyCollector.h"

#include "FakeSession.h"

#include <gtest/gtest.h>

#include <functional>

using namespace meterlink;
using namespace session;

namespace {

constexpr std::int64_t ms = 1000;

struct TransportTest : ::testing::Test {
    FakeSession f;
    Session& s = f.s;

    void SetUp() override {
        f.port.open(2, "9600,n,8,1");
        s.meter.setFamily(Family::Dpm);
        s.meter.MeterVersion = 0x40;
    }
    std::int64_t now() { return f.clock.nowUs(); }
};

TEST_F(TransportTest, NormalSendWritesLineWithCarriageReturnAndKeepsRtsOn) {
    sendLine(s, "*0B1");
    ASSERT_EQ(f.port.writes.size(), 1u);
    EXPECT_EQ(f.port.writes[0].bytes, "*0B1\r");
    EXPECT_TRUE(f.port.writes[0].rts);
    EXPECT_TRUE(f.port.rts());
    EXPECT_EQ(now(), 0) << "full duplex needs no turn-around wait";
}

TEST_F(TransportTest, StaleInputIsDiscardedBeforeTheSend) {
    f.port.deliverAtMs(0, "old\r\n");
    sendLine(s, "*0B1");
    f.port.deliverAtMs(10, "+5\r\n");
    awaitReply(s);
    EXPECT_FALSE(s.link.CommFail);
    EXPECT_EQ(s.link.RcvStr, "+5");

    // The line feed after that reply is stale by the next send.
    sendLine(s, "*0B2");
    f.port.deliverAtMs(now() / ms + 20, "+9\r");
    awaitReply(s);
    EXPECT_EQ(s.link.RcvStr, "+9") << "nothing of the earlier line feed remains";
}

// RTS must fall exactly when the last character has left the line, and what
// we hear of our own transmission until 8 ms later is thrown away.
TEST_F(TransportTest, HalfDuplexTurnAroundAtTheCharacterRate) {
    struct Case {
        int charTime;
        std::int64_t rtsOffMs;
    };
    for (const Case c : {Case{1, 8}, Case{33, 168}}) {
        FakeSession g;
        g.port.open(2, c.charTime == 1 ? "9600,n,8,1" : "300,n,8,1");
        g.s.link.HalfDuplex = true;
        g.s.link.CharTime = static_cast<std::int16_t>(c.charTime);
        g.s.meter.setFamily(Family::Dpm);
        g.s.meter.MeterVersion = 0x40;
        // Our own line heard back while RTS is up, then the meter's answer.
        g.port.deliverAt(c.rtsOffMs * ms - 1, "*0B1\r");
        g.port.deliverAt((c.rtsOffMs + 8) * ms + 1, "+42\r");
        sendLine(g.s, "*0B1");

        ASSERT_EQ(g.port.rtsChanges.size(), 2u) << c.charTime;
        EXPECT_TRUE(g.port.rtsChanges[0].on);
        EXPECT_EQ(g.port.rtsChanges[0].atUs, 0);
        EXPECT_EQ(g.port.writes[0].atUs, 0);
        EXPECT_TRUE(g.port.writes[0].rts);
        EXPECT_FALSE(g.port.rtsChanges[1].on);
        EXPECT_EQ(g.port.rtsChanges[1].atUs, c.rtsOffMs * ms) << c.charTime;
        EXPECT_EQ(g.clock.nowUs(), (c.rtsOffMs + 8) * ms) << "discard 8 ms after RTS off";
        EXPECT_EQ(g.port.bytesWaiting(), 0) << "the echo was discarded";

        awaitReply(g.s);
        EXPECT_FALSE(g.s.link.CommFail);
        EXPECT_EQ(g.s.link.RcvStr, "+42");
    }
}

TEST_F(TransportTest, PiecesWithGapsUnderTwoSecondsMakeOneReply) {
    sendLine(s, "*0B1");
    f.port.deliverAtMs(100, "+12");
    f.port.deliverAtMs(1600, "3.4");
    f.port.deliverAtMs(3100, "5\r");
    awaitReply(s);
    EXPECT_FALSE(s.link.CommFail);
    EXPECT_EQ(s.link.RcvStr, "+123.45");
    EXPECT_GE(now(), 3100 * ms);
    EXPECT_LT(now(), 3110 * ms) << "ends with the carriage return, not a time-out";
}

TEST_F(TransportTest, SilenceFailsAfterTwoSecondsAndKeepsTheLastReply) {
    s.link.RcvStr = "previous";
    sendLine(s, "*0B1");
    awaitReply(s);
    EXPECT_TRUE(s.link.CommFail);
    EXPECT_EQ(s.link.RcvStr, "previous");
    EXPECT_EQ(now(), 2000 * ms);
}

// A shorter reply time-out (a bus surveyed address by address) holds for
// the first character and for the gap between pieces alike.
TEST_F(TransportTest, AShorterReplyTimeOutHoldsForSilenceAndForGaps) {
    s.link.ReplyTimeoutUs = 250 * ms;
    sendLine(s, "*0B1");
    awaitReply(s);
    EXPECT_TRUE(s.link.CommFail);
    EXPECT_EQ(now(), 250 * ms);

    sendLine(s, "*0B1");
    f.port.deliverAtMs(400, "+12");
    f.port.deliverAtMs(600, "3\r"); // 200 ms later: within the time-out
    awaitReply(s);
    EXPECT_FALSE(s.link.CommFail);
    EXPECT_EQ(s.link.RcvStr, "+123");

    sendLine(s, "*0B1");
    f.port.deliverAtMs(700, "+12");
    f.port.deliverAtMs(1000, "3\r"); // 300 ms later: the reply is over without its end
    awaitReply(s);
    EXPECT_TRUE(s.link.CommFail);
    EXPECT_LT(now(), 1000 * ms);
}

// The collector's rules are tested with it; this is the way from the port
// to RcvStr, which must not lose a NUL or change any other byte.
TEST_F(TransportTest, EveryByteValueReachesTheReplyUnchanged) {
    std::string reply;
    for (int b = 0; b < 256; ++b)
        if (b != '\r') reply += static_cast<char>(b);
    sendLine(s, "*0B1");
    f.port.deliverAtMs(5, reply + "\r");
    awaitReply(s);
    EXPECT_FALSE(s.link.CommFail);
    EXPECT_EQ(s.link.RcvStr, reply);
}

// Old firmware may leave out the carriage return; only it gets the partial
// reply, and on a half-duplex bus its last character is not part of it.
TEST(PartialReply, AcceptedOnlyForOldFirmware) {
    using F = Family;
    const Family noFamily = familyOf(4);
    struct Case {
        Family type;
        std::int16_t version;
        bool halfDuplex;
        bool commFail;
        const char* rcv;
    };
    const Case cases[] = {
        {F::Counter, 50, false, false, "1234"},
        {F::Counter, 50, true, false, "123"},
        {F::CounterTransmitter, 0x43, false, false, "1234"},
        {F::Counter, 68, false, true, nullptr},
        {F::WeightMeter, 0, false, true, nullptr},
        {F::WeightMeterTransmitter, 10, false, true, nullptr},
        {F::Dpm, 0x25, false, false, "1234"},
        {F::DpmTransmitter, 0x25, true, false, "123"},
        {F::Dpm, 0x26, false, true, nullptr},
        {noFamily, 0, false, true, nullptr},
    };
    for (const auto& c : cases) {
        FakeSession f;
        f.port.open(2, "9600,n,8,1");
        f.s.meter.setFamily(c.type);
        f.s.meter.MeterVersion = c.version;
        f.s.link.HalfDuplex = c.halfDuplex;
        sendLine(f.s, "*0B1");
        f.port.deliverAtMs(f.clock.nowMs() + 30, "12");
        f.port.deliverAtMs(f.clock.nowMs() + 60, "34");
        awaitReply(f.s);
        SCOPED_TRACE(::testing::Message() << "type " << int(c.type) << " version " << c.version
                                          << " half duplex " << c.halfDuplex);
        EXPECT_EQ(f.s.link.CommFail, c.commFail);
        if (c.rcv) {
            EXPECT_EQ(f.s.link.RcvStr, c.rcv) << "the whole answer, not its last piece";
        }
    }
}

TEST_F(TransportTest, ClosedPortFailsAtOnce) {
    f.port.close();
    awaitReply(s);
    EXPECT_TRUE(s.link.CommFail);
    EXPECT_EQ(now(), 0);
}

TEST_F(TransportTest, DevicePulledOutDuringReceiveFailsWithoutWaitingOut) {
    int faults = 0;
    f.port.setFaultHandler([&](const std::string&) { ++faults; });
    sendLine(s, "*0B1");
    f.port.deliverAtMs(100, "+1");
    f.clock.schedule(300 * ms, [&] { f.port.pullOut(); });
    awaitReply(s);
    EXPECT_TRUE(s.link.CommFail);
    EXPECT_EQ(faults, 1);
    EXPECT_LT(now(), 400 * ms);
}

TEST(RawSend, EscapesExpandToBytes) {
    const std::pair<std::string, std::string> cases[] = {
        {"'23AB'0D", std::string("\x23\x41\x42\x0D")},
        {"'ZZ", std::string(1, '\0')},
        {"AB'", std::string("AB") + '\0'},
        {"'1G", "\x01"}, // leading hex digits only; the G is part of the escape
        {"'2", "\x02"},
        // 27 gives an apostrophe, which starts a further escape with what follows it.
        {"'2741", "A"},
        {"'27'41", std::string(1, '\0') + "1"},
        {"'2727", std::string(1, '\0')},
        {"plain", "plain"},
        {"'ff'00", std::string("\xFF") + '\0'},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(expandEscapes(in), out) << in;
}

TEST_F(TransportTest, RawSendWritesExpandedBytesOnlyAndDropsRts) {
    s.link.RawSend = true;
    s.link.HalfDuplex = false;
    sendLine(s, "'23AB'0D");
    ASSERT_EQ(f.port.writes.size(), 1u);
    EXPECT_EQ(f.port.writes[0].bytes, std::string("\x23\x41\x42\x0D"));
    EXPECT_TRUE(f.port.writes[0].rts);
    EXPECT_EQ(s.link.SendStr, std::string("\x23\x41\x42\x0D"));
    EXPECT_FALSE(f.port.rts()) << "raw form drops RTS whatever the bus";
}

TEST_F(TransportTest, WaitsLastTheirLength) {
    WaitMs(s, 0);
    WaitMs(s, -5);
    EXPECT_EQ(now(), 0);
    WaitMs(s, 8);
    EXPECT_EQ(now(), 8 * ms);
    WaitSeconds(s, 0.3f);
    EXPECT_NEAR(static_cast<double>(now()), 308.0 * ms, 1.0);
}

TEST_F(TransportTest, OneSecondWaitAcrossMidnight) {
    f.clock.setTimeOfDay(86399.5);
    const auto start = now();
    WaitSeconds(s, 1.0f);
    EXPECT_EQ(now() - start, 1000 * ms);
    EXPECT_NEAR(f.clock.secondsSinceMidnight(), 0.5, 1e-6);
}

// The two kinds of pause share one loop: a plain wait leaves what arrives
// for the next receive and sleeps its length whatever the port does; a
// pause on the line drops what arrives and ends as soon as the line is gone.
TEST_F(TransportTest, PlainWaitAndPauseOnTheLine) {
    struct Case {
        const char* what;
        bool onLine;
        bool pullOut; // the device goes away 300 ms into the pause
        bool completed;
        std::int64_t endsAtMs;
        int bytesLeft;
    } cases[] = {
        {"plain wait", false, false, true, 1000, 3},
        {"plain wait, port lost", false, true, true, 1000, 0},
        {"pause on the line", true, false, true, 1000, 0},
        {"pause on the line, port lost", true, true, false, 300, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSession g;
        g.port.open(2, "9600,n,8,1");
        g.port.deliverAtMs(200, "+1\r");
        if (c.pullOut) g.clock.schedule(300 * ms, [&] { g.port.pullOut(); });
        bool completed = true;
        if (c.onLine)
            completed = pauseOnLine(g.s, 1.0);
        else
            WaitSeconds(g.s, 1.0f);
        EXPECT_EQ(completed, c.completed);
        EXPECT_EQ(g.clock.nowUs(), c.endsAtMs * ms);
        EXPECT_EQ(g.port.bytesWaiting(), c.bytesLeft);
        EXPECT_EQ(lineGone(g.s), c.pullOut);
    }
}

TEST_F(TransportTest, WaitsKeepTheWindowsLive) {
    int yields = 0;
    f.pump.onYield = [&] { ++yields; };
    WaitSeconds(s, 1.0f);
    EXPECT_GT(yields, 0);
}

// ---- RS-485 turn-around at the exact line time

// At every rate, short and long commands: RTS falls no earlier than the last
// stop bit of the carriage return, and no later than the usual margin or one
// millisecond past that stop bit, whichever is later.
TEST(TurnAround, RtsOffNoEarlierThanTheLastStopBit) {
    const std::string longCommand = "*1WW1F" + std::string(129, 'A'); // 135 characters
    for (int baud : {300, 1200, 9600, 19200}) {
        for (const std::string& command : {std::string("*0B1"), longCommand}) {
            SCOPED_TRACE(::testing::Message()
                         << baud << " baud, " << command.size() << " characters");
            FakeSession f;
            f.port.open(2, std::to_string(baud) + ",n,8,1");
            f.s.link.HalfDuplex = true;
            f.s.link.CharTime = CharTimeFor(baud);
            sendLine(f.s, command);

            ASSERT_EQ(f.port.writes.size(), 1u);
            ASSERT_EQ(f.port.rtsChanges.size(), 2u);
            const std::int64_t chars = std::int64_t(command.size()) + 1;
            const std::int64_t lastStopBit =
                f.port.writes[0].atUs + (chars * 10'000'000 + baud - 1) / baud;
            const std::int64_t usual = (f.s.link.CharTime * chars + 3) * ms;
            const std::int64_t off = f.port.rtsChanges[1].atUs;
            EXPECT_FALSE(f.port.rtsChanges[1].on);
            EXPECT_GE(off, lastStopBit);
            EXPECT_LE(off, std::max(lastStopBit + 1 * ms, usual));
            EXPECT_EQ(f.clock.nowUs(), off + 8 * ms) << "input discarded 8 ms after RTS off";
        }
    }
}

// A long command at a slow rate: 22 characters at 1200 baud.
TEST(TurnAround, LongCommandAt1200IsNotCut) {
    FakeSession f;
    f.port.open(2, "1200,n,8,1");
    f.s.link.HalfDuplex = true;
    f.s.link.CharTime = 8;
    sendLine(f.s, std::string(21, 'X')); // and the carriage return: 22 characters
    EXPECT_EQ(f.port.rtsChanges[1].atUs, 184 * ms) << "183.3 ms on the line, not 8 x 22 + 3 = 179";
}

// A driver still busy when we write: RTS waits for its queue to empty too.
TEST(TurnAround, WaitsForTheDriverQueue) {
    FakeSession f;
    f.port.open(2, "9600,n,8,1");
    f.port.outputLatencyUs = 30 * ms;
    f.s.link.HalfDuplex = true;
    sendLine(f.s, "*0B1");
    EXPECT_GE(f.port.rtsChanges[1].atUs, f.port.lineFreeUs());
    EXPECT_LE(f.port.rtsChanges[1].atUs, f.port.lineFreeUs() + 1 * ms);
}

// Raw form: RTS holds until the bytes have left the line, and the wait
// yields to the windows.
TEST(TurnAround, RawSendYieldsUntilTheOutputHasLeft) {
    FakeSession f;
    f.port.open(2, "1200,n,8,1");
    f.port.outputLatencyUs = 5 * ms;
    f.s.link.RawSend = true;
    const int yieldsBefore = f.pump.yields;
    sendLine(f.s, "'23AB'0D");
    ASSERT_EQ(f.port.rtsChanges.size(), 2u);
    EXPECT_GE(f.port.rtsChanges[1].atUs, f.port.lineFreeUs()); // 5 ms + 4 x 8.33 ms
    EXPECT_LE(f.port.rtsChanges[1].atUs, f.port.lineFreeUs() + 1 * ms);
    EXPECT_GT(f.pump.yields, yieldsBefore);
    EXPECT_EQ(f.port.bytesToWrite(), 0);
}

// ---- a line that never ends its reply

struct Noise {
    int bytes;
    Family type;
    std::int16_t version;
};

// Junk every 50 ms and never a carriage return: the receive fails within
// its overall limit, for new and old firmware alike, however little each
// burst brings.
TEST(NoisyLine, ReceiveFailsWithinItsLimit) {
    for (const Noise n : {Noise{1, Family::Dpm, 0x40}, Noise{3, Family::Counter, 0x10},
                          Noise{40, Family::Dpm, 0}}) {
        for (int baud : {300, 9600}) {
            SCOPED_TRACE(::testing::Message()
                         << n.bytes << " bytes, type " << int(n.type) << ", " << baud);
            FakeSession f;
            f.port.open(2, std::to_string(baud) + ",n,8,1");
            f.s.meter.setFamily(n.type);
            f.s.meter.MeterVersion = n.version;
            for (int t = 10; t < 60'000; t += 50)
                f.port.deliverAtMs(t, std::string(size_t(n.bytes), '\x9A'));
            sendLine(f.s, "*0J132");
            const std::int64_t start = f.clock.nowUs();
            const int yieldsBefore = f.pump.yields;
            awaitReply(f.s);
            EXPECT_TRUE(f.s.link.CommFail);
            EXPECT_LE(f.clock.nowUs() - start, replyLimitUs(f.s));
            EXPECT_LT(f.pump.yields - yieldsBefore, 2000) << "one wake-up a piece, no spinning";
        }
    }
    FakeSession f;
    f.port.open(2, "300,n,8,1");
    EXPECT_EQ(replyLimitUs(f.s), 4'000'000 + 4'700'000) << "2 s + 2 s + 141 characters at 300 baud";
}

// The limit leaves room for what a meter may lawfully do: the longest reply
// at the slowest rate, started just before the first time-out.
TEST(NoisyLine, LongestReplyAtTheSlowestRateStillFits) {
    FakeSession f;
    f.port.open(2, "300,n,8,1");
    f.s.meter.setFamily(Family::Dpm);
    f.s.meter.MeterVersion = 0x40;
    const std::string reply = std::string(140, '0') + "\r";
    for (size_t i = 0; i < reply.size(); ++i)
        f.port.deliverAt(1'990'000 + std::int64_t(i) * 33'334, reply.substr(i, 1));
    sendLine(f.s, "*0XZ22");
    awaitReply(f.s);
    EXPECT_FALSE(f.s.link.CommFail);
    EXPECT_EQ(f.s.link.RcvStr, std::string(140, '0'));
}

// ---- the program ending

// Whatever wait the program is in when it starts to end, the wait returns
// at once, the receive fails, and nothing more goes out.
TEST(Ending, EveryWaitReturnsAtOnce) {
    struct Case {
        const char* what;
        std::function<void(Session&)> run;
    };
    const Case cases[] = {
        {"WaitMs", [](Session& s) { WaitMs(s, 5000); }},
        {"WaitSeconds", [](Session& s) { WaitSeconds(s, 3.0f); }},
        {"receive, nothing yet", [](Session& s) { awaitReply(s); }},
        {"half-duplex send at 300 baud",
         [](Session& s) {
             s.link.HalfDuplex = true;
             s.link.CharTime = 33;
             sendLine(s, std::string(135, 'A'));
         }},
        {"raw send at 300 baud",
         [](Session& s) {
             s.link.RawSend = true;
             sendLine(s, std::string(135, 'A'));
         }},
        {"close", [](Session& s) { CloseLink(s); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSession f;
        f.port.open(2, "300,n,8,1");
        f.s.meter.setFamily(Family::Dpm);
        f.s.meter.MeterVersion = 0x40;
        f.s.link.CommFail = false;
        f.clock.schedule(100 * ms, [&] { f.s.link.ending = true; });
        c.run(f.s);
        EXPECT_LE(f.clock.nowUs(), 101 * ms);
        EXPECT_LT(f.pump.yields, 50) << "no spinning";

        // Afterwards: nothing is sent, receives fail at once.
        const size_t writes = f.port.writes.size();
        f.port.deliverAtMs(f.clock.nowMs(), "+1\r");
        EXPECT_FALSE(ask(f.s, "B1"));
        send(f.s, "C0");
        EXPECT_EQ(f.port.writes.size(), writes);
        const auto now = f.clock.nowUs();
        WaitSeconds(f.s, 1.0f);
        EXPECT_EQ(f.clock.nowUs(), now);
    }
}

TEST(Ending, ReceiveMidReplyFails) {
    FakeSession f;
    f.port.open(2, "9600,n,8,1");
    f.s.meter.setFamily(Family::Counter);
    f.s.meter.MeterVersion = 0x10; // would take the partial reply after a quiet line
    f.port.deliverAtMs(20, "12");
    f.clock.schedule(500 * ms, [&] { f.s.link.ending = true; });
    awaitReply(f.s);
    EXPECT_TRUE(f.s.link.CommFail);
    EXPECT_EQ(f.clock.nowUs(), 500 * ms);
}

// Exit pressed while a wait sleeps: the handler ends the link from inside
// the wait, and the wait returns without sleeping out its time.
TEST(Ending, EndLinkFromAHandlerDuringTheWait) {
    FakeSession f;
    f.port.open(2, "9600,n,8,1");
    f.pump.onYield = [&] {
        if (f.clock.nowUs() == 0) endLink(f.s);
    };
    WaitSeconds(f.s, 3.0f);
    EXPECT_EQ(f.clock.nowUs(), 0);
    EXPECT_TRUE(f.s.link.ending);
}

} // namespace
