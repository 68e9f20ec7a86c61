// The program's transport against the simulated meter on fake time: what
// window and logic tests will rely on.

#include "SimMeterPeer.h"
#include "FakeSession.h"
#include "link/Transport.h"

#include <gtest/gtest.h>

using namespace meterlink;
using namespace session;

namespace {

// Each test's fake port talks to its own simulated peer, wired in SetUp before any open.
struct Bridge : ::testing::Test {
    FakeSession fake;
    SimMeterPeer peer;
    Session& s = fake.s;

    void SetUp() override { fake.port.setPeer(&peer); }
    void open(int baud) {
        ASSERT_TRUE(fake.port.open(2, std::to_string(baud) + ",n,8,1"));
        // Rounds 10000 divided by the baud rate to the nearest whole number, never below 1: 300
        // gives 33, 9600 gives 1, and 19200 gives 1 through the zero check.
        s.link.CharTime =
            static_cast<std::int16_t>(10000 / baud == 0 ? 1 : (10000 + baud / 2) / baud);
    }
    // RcvStr is cleared first, so a failed exchange returns an empty string rather than the
    // previous reply.
    std::string exchange(const std::string& command) {
        s.link.RcvStr = "";
        sendLine(s, command);
        awaitReply(s);
        return s.link.RcvStr;
    }
};

TEST_F(Bridge, AQuestionIsAnsweredOnFakeTime) {
    sim::MeterConfig cfg;
    cfg.family = 1;
    cfg.address = 12;
    peer.addMeter(cfg);
    open(9600);
    EXPECT_EQ(exchange("*0J132"), "AC");
    EXPECT_FALSE(s.link.CommFail);
    EXPECT_EQ(exchange("*CX16D"), "4001");
    EXPECT_FALSE(s.link.CommFail);
    // The reply took a few milliseconds of fake time, not seconds.
    EXPECT_LT(fake.clock.nowUs(), 100'000);
    // The peer records both command lines in the order sent, so the second is at index 1.
    ASSERT_EQ(peer.commands().size(), 2u);
    EXPECT_EQ(peer.commandTexts()[1], "*CX16D");
}

TEST_F(Bridge, HalfDuplexEchoIsThrownAwayByTheTransport) {
    auto& m = peer.addMeter(sim::MeterConfig{});
    peer.setHalfDuplex(true);
    s.link.HalfDuplex = true;
    // The meter's rate and the port's rate change together, so only the echo handling is being
    // tested at each rate.
    for (int baud : {300, 600, 1200, 2400, 4800, 9600, 19200}) {
        SCOPED_TRACE(baud);
        m.setBaud(baud);
        open(baud);
        EXPECT_EQ(exchange("*0X16D"), "4001");
        EXPECT_FALSE(s.link.CommFail);
    }
}

TEST_F(Bridge, MeterAtAnotherRateStaysSilent) {
    sim::MeterConfig cfg;
    cfg.baud = 9600;
    peer.addMeter(cfg);
    // The port opens at half the meter's rate, so no reply comes; reopening at the meter's rate
    // brings the answer back.
    open(4800);
    exchange("*0X16D");
    EXPECT_TRUE(s.link.CommFail);
    open(9600);
    EXPECT_EQ(exchange("*0X16D"), "4001");
}

TEST_F(Bridge, FaultsReachTheTransport) {
    auto& m = peer.addMeter(sim::MeterConfig{});
    open(9600);
    // Half-duplex mode is off on the link here, so the echoed line is not discarded and the
    // exchange fails.
    m.faults.echo = true;
    exchange("*0B1");
    EXPECT_TRUE(s.link.CommFail);
    m.faults.echo = false;
    // The reply comes three characters at a time, 1.5 s apart, and must still count as one reply.
    m.faults.slowPieceChars = 3;
    m.faults.slowGapMs = 1500;
    EXPECT_EQ(exchange("*0B1"), "+00012.3");
    EXPECT_FALSE(s.link.CommFail);
    m.faults.slowPieceChars = 0;
    m.faults.silent = true;
    // Set directly, not through exchange, which would clear it; a silent meter must leave it
    // unchanged.
    s.link.RcvStr = "before";
    sendLine(s, "*0B1");
    awaitReply(s);
    EXPECT_TRUE(s.link.CommFail);
    EXPECT_EQ(s.link.RcvStr, "before");
}

TEST_F(Bridge, AdapterVanishingPullsThePortOutOnTime) {
    peer.addMeter(sim::MeterConfig{});
    peer.attachPort(&fake.port);
    peer.bus().setAdapterGoneAtUs(1'500'000);
    open(9600);
    std::string lost;
    fake.port.setFaultHandler([&](const std::string& why) { lost = why; });
    EXPECT_EQ(exchange("*0X16D"), "4001");
    // A wait on the port ends when the adapter goes, not at its deadline.
    fake.pump.waitUntil(10'000'000, &fake.port);
    fake.port.bytesWaiting();
    EXPECT_EQ(fake.clock.nowUs(), 1'500'000);
    EXPECT_FALSE(fake.port.isOpen());
    EXPECT_FALSE(lost.empty());
    // The handler captures the local `lost` by reference, so it must not outlive this test.
    fake.port.setFaultHandler(nullptr);
}

TEST_F(Bridge, LineNoiseKeepsArrivingWhileTheMeterIsSilent) {
    sim::MeterConfig cfg;
    cfg.faults.silent = true;
    cfg.faults.noiseEveryMs = 50;
    peer.addMeter(cfg);
    open(9600);
    int notices = 0;
    const int id = fake.port.onDataReady([&] { ++notices; });
    fake.clock.advanceMs(1010);
    EXPECT_GE(notices, 20);
    const std::string got = fake.port.readAll();
    // Noise every 50 ms over 1010 ms gives 20 bursts, at 50 through 1000 ms, of three bytes each;
    // none holds a carriage return, so no line ever completes.
    EXPECT_EQ(got.size(), 20u * 3);
    EXPECT_EQ(got.find('\r'), std::string::npos);
    // The callback captures the local `notices` by reference.
    fake.port.removeDataReady(id);
}

TEST_F(Bridge, ContinuousOutputRunsUntilStopped) {
    peer.addMeter(sim::MeterConfig{});
    open(9600);
    sendLine(s, "*0A0");
    WaitMs(s, 1000);
    const std::string got = fake.port.readAll();
    // At least nine readings of nine bytes each, "+00012.3" and a carriage return, within one
    // second.
    EXPECT_GE(got.size(), 9u * 9);
    EXPECT_EQ(got.substr(0, 9), "+00012.3\r");
    // Waiting on the port returns as soon as a reading arrives.
    const std::int64_t before = fake.clock.nowUs();
    fake.pump.waitUntil(before + 2'000'000, &fake.port);
    EXPECT_LT(fake.clock.nowUs() - before, 200'000);

    sendLine(s, "*0A1");
    WaitMs(s, 100);
    // Drops any reading already under way when the second command took effect, so the next two
    // seconds must bring nothing.
    fake.port.readAll();
    WaitMs(s, 2000);
    EXPECT_EQ(fake.port.bytesWaiting(), 0);
}

} // namespace
