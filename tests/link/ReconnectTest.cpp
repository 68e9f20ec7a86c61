#include "link/Reconnect.h"

#include "link/Identify.h"
#include "link/Transport.h"

#include "FakeSession.h"
#include "SimMeterPeer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace meterlink;
using namespace session;

namespace {

using Lines = std::vector<std::string>;
using Opens = std::vector<std::pair<int, std::string>>;

constexpr std::int64_t kMs = 1000;
constexpr std::int64_t kS = 1'000'000;

const std::string kWakeUp0 = "***************0A1";

sim::MeterConfig meterCfg(int family, int address, int version = -1, int baud = 9600) {
    sim::MeterConfig cfg;
    cfg.family = family;
    cfg.address = address;
    cfg.version = version;
    cfg.baud = baud;
    return cfg;
}

// One link on fake time: established with a simulated meter, then its port
// lost; `other` stands in for whatever is behind the port when it returns.
struct Bench {
    FakeSession fs;
    Session& s = fs.s;
    SimMeterPeer lost;
    SimMeterPeer other;
    ReconnectProgress progress;
    std::vector<std::int64_t> startedUs; // each attempt, from the start of the run
    std::vector<ReconnectAttempt> reports;
    Lines windows;      // meter-type windows identification showed
    int portBackAt = 1; // the attempt from which the port opens again
    bool cancel = false;
    std::int64_t startUs = 0;
    size_t heardBefore = 0;
    MeterState identity; // as Establish recorded it

    Bench() {
        s.settings.ComPort = 2;
        s.settings.BaudIdx = 5;
        s.chooseMeterTypeModal = [this] { windows.push_back("modal"); };
        s.offerMeterType = [this] { windows.push_back("offer"); };
        progress.attempting = [this](int n) {
            EXPECT_EQ(n, int(startedUs.size()) + 1);
            startedUs.push_back(fs.clock.nowUs() - startUs);
            fs.port.failAllOpens = n < portBackAt;
        };
        progress.attempted = [this](const ReconnectAttempt& a) {
            EXPECT_TRUE(linkIsBusy(s)) << "no menu command gets in between attempts";
            if (a.pauseUs > 0) {
                EXPECT_FALSE(fs.port.isOpen()) << "the port rests closed";
            }
            reports.push_back(a);
        };
        progress.stopRequested = [this] { return cancel; };
    }
    ~Bench() { fs.port.setPeer(nullptr); }

    // The link as Establish leaves it with `cfg` behind the port, then the
    // adapter pulled out.
    void establishedThenLost(const sim::MeterConfig& cfg) {
        lost.addMeter(cfg);
        fs.port.setPeer(&lost);
        OpenAndIdentify(s);
        ASSERT_FALSE(s.link.CommFail);
        identity = s.meter;
        fs.port.pullOut();
        windows.clear();
        fs.port.opens.clear();
    }

    // Another meter behind the port when it returns.
    void swapMeter(const sim::MeterConfig& cfg) {
        other.addMeter(cfg);
        fs.port.setPeer(&other);
    }

    void cancelAtMs(int ms) {
        fs.pump.schedule(ms, [this] {
            cancel = true;
            fs.pump.wakeUp();
        });
    }

    ReconnectOutcome run(const ReconnectPlan& plan = {}) {
        startUs = fs.clock.nowUs();
        heardBefore = lost.commands().size();
        return reconnect(s, plan, progress);
    }

    // What the meter that was lost heard since the run began.
    Lines heardByLost() const {
        const Lines all = lost.commandTexts();
        return Lines(all.begin() + std::ptrdiff_t(heardBefore), all.end());
    }

    std::vector<std::int64_t> pauses() const {
        std::vector<std::int64_t> out;
        for (const auto& r : reports)
            out.push_back(r.pauseUs);
        return out;
    }

    void expectIdentityKept() const {
        EXPECT_EQ(s.meter.family(), identity.family());
        EXPECT_EQ(s.meter.MeterAddrNum, identity.MeterAddrNum);
        EXPECT_EQ(s.meter.MeterAddr, identity.MeterAddr);
        EXPECT_EQ(s.meter.MeterVersion, identity.MeterVersion);
        EXPECT_EQ(s.meter.MeterTypeName, identity.MeterTypeName);
    }
};

TEST(ReconnectPause, DoublesFromTheFirstUpToTheLongest) {
    const ReconnectPlan usual;
    ReconnectPlan short5;
    short5.firstPauseUs = 2 * kS;
    short5.longestPauseUs = 5 * kS;
    ReconnectPlan none;
    none.firstPauseUs = 0;
    none.longestPauseUs = 0;
    struct Case {
        const ReconnectPlan& plan;
        int attempt;
        std::int64_t pauseUs;
    } cases[] = {
        {usual, 1, 500 * kMs}, {usual, 2, 1 * kS},       {usual, 3, 2 * kS},
        {usual, 6, 16 * kS},   {usual, 7, 30 * kS},      {usual, 8, 30 * kS},
        {usual, 100, 30 * kS}, {usual, 100000, 30 * kS}, // no overflow however long it runs
        {short5, 1, 2 * kS},   {short5, 2, 4 * kS},      {short5, 3, 5 * kS},
        {none, 1, 1 * kMs},    {none, 5, 1 * kMs}, // never back to back
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attempt);
        EXPECT_EQ(reconnectPauseUs(c.plan, c.attempt), c.pauseUs);
    }
}

// The port never comes back: attempts at growing intervals, the last one at
// the limit, then the run gives up and says so.
TEST(Reconnect, PausesGrowUntilTheLimitThenGivesUp) {
    Bench b;
    b.establishedThenLost(meterCfg(1, 0));
    b.portBackAt = 1000;
    const std::size_t writesBefore = b.fs.port.writes.size();
    ReconnectPlan plan;
    plan.limitUs = 120 * kS;
    const ReconnectOutcome outcome = b.run(plan);

    EXPECT_EQ(b.startedUs, (std::vector<std::int64_t>{0, 500 * kMs, 1500 * kMs, 3500 * kMs,
                                                      7500 * kMs, 15500 * kMs, 31500 * kMs,
                                                      61500 * kMs, 91500 * kMs, 120 * kS}));
    EXPECT_EQ(b.pauses(), (std::vector<std::int64_t>{500 * kMs, 1 * kS, 2 * kS, 4 * kS, 8 * kS,
                                                     16 * kS, 30 * kS, 30 * kS, 28500 * kMs, 0}));
    ASSERT_EQ(b.reports.size(), 10u);
    EXPECT_EQ(b.reports.back().number, 10);
    EXPECT_EQ(b.reports.back().failure, "Com 2 cannot be opened: Port 2 cannot be opened.");
    EXPECT_EQ(outcome.end, ReconnectEnd::GaveUp);
    EXPECT_EQ(outcome.attempts, 10);
    EXPECT_EQ(outcome.words, "gave up reconnecting to Com 2 after 10 attempts: Com 2 cannot be "
                             "opened: Port 2 cannot be opened.");
    EXPECT_EQ(b.fs.clock.nowUs() - b.startUs, 120 * kS) << "no wait past the limit";
    EXPECT_EQ(b.fs.port.writes.size(), writesBefore);
    EXPECT_FALSE(linkIsBusy(b.s));
    b.expectIdentityKept();
}

// The operator's Cancel (or the program ending) ends the run where it
// stands: in a pause at once, in an attempt before the next step; the link
// is not resumed and nothing more goes to the meter.
TEST(Reconnect, CancelEndsTheRun) {
    struct Case {
        const char* what;
        std::function<void(Bench&)> arrange;
        int attempts;
        std::int64_t endsAtUs;
        Lines heard;
    } cases[] = {
        {"in a pause",
         [](Bench& b) {
             b.portBackAt = 1000;
             b.cancelAtMs(2000); // between the third attempt and the fourth
         },
         3,
         2 * kS,
         {}},
        {"as the port opens",
         [](Bench& b) {
             b.portBackAt = 2;
             b.progress.stopRequested = [&b] { return b.fs.port.opens.size() == 1; };
         },
         2,
         500 * kMs,
         {}},
        {"in the wake-up pause", [](Bench& b) { b.cancelAtMs(100); }, 1, 100 * kMs, {kWakeUp0}},
        {"program ending",
         [](Bench& b) { b.fs.pump.schedule(100, [&b] { endLink(b.s); }); },
         1,
         100 * kMs,
         {kWakeUp0}},
        // A question on the line is answered first; the meter was the one
        // lost, yet the link stays down as the operator asked.
        {"while a question waits for its answer",
         [](Bench& b) { b.cancelAtMs(505); },
         1,
         -1,
         {kWakeUp0, "*0J132", "*0X16D"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b;
        b.establishedThenLost(meterCfg(1, 0));
        c.arrange(b);
        const ReconnectOutcome outcome = b.run();
        EXPECT_EQ(outcome.end, ReconnectEnd::Cancelled);
        EXPECT_EQ(outcome.attempts, c.attempts);
        EXPECT_EQ(outcome.words, "reconnecting to Com 2 was cancelled: not resumed");
        if (c.endsAtUs >= 0) {
            EXPECT_EQ(b.fs.clock.nowUs() - b.startUs, c.endsAtUs);
        }
        EXPECT_EQ(b.heardByLost(), c.heard);
        EXPECT_FALSE(b.fs.port.isOpen());
        EXPECT_TRUE(b.s.link.CommFail);
        EXPECT_FALSE(linkIsBusy(b.s));
        b.expectIdentityKept();
    }
}

// The port comes back with the same meter behind it: opened as it was
// (port, rate, bus, address), and the meter hears identification only.
TEST(Reconnect, SameMeterBackResumesTheLink) {
    // How the link was set up when it was established.
    struct Wiring {
        std::int16_t comPort = 2;
        std::int16_t baudIdx = 5;
        bool multiDrop = false;
        bool halfDuplex = false;
    };
    struct Case {
        const char* what;
        sim::MeterConfig meter;
        Wiring wiring;
        int backAt;
        Opens opens;
        Lines heard;
    } cases[] = {
        {"DPM at 0", meterCfg(1, 0), {}, 4, {{2, "9600,n,8,1"}}, {kWakeUp0, "*0J132", "*0X16D"}},
        {"counter at 12 on a bus at 19200",
         meterCfg(3, 12, -1, 19200),
         {.comPort = 7, .baudIdx = 6, .multiDrop = true},
         2,
         {{7, "19200,n,8,1"}},
         {"***************CA1", "*CJ132", "*CX16D", "*CG12D"}},
        {"weight meter at 3 on two wires",
         meterCfg(2, 3),
         {.comPort = 1, .halfDuplex = true},
         1,
         {{1, "9600,n,8,1"}},
         {kWakeUp0, "*0J132", "*3X16D"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b;
        b.s.settings.ComPort = c.wiring.comPort;
        b.s.settings.BaudIdx = c.wiring.baudIdx;
        b.s.meter.MultiDrop = c.wiring.multiDrop;
        if (c.wiring.multiDrop) {
            ASSERT_TRUE(SetAddressFromText(b.s, std::to_string(c.meter.address)));
        }
        b.s.link.HalfDuplex = c.wiring.halfDuplex;
        if (c.wiring.halfDuplex) b.lost.setHalfDuplex(true);
        b.establishedThenLost(c.meter);
        b.s.link.pendingUndo = "*" + b.s.meter.MeterAddr + "A1"; // still owed after the loss
        b.portBackAt = c.backAt;

        const ReconnectOutcome outcome = b.run();
        EXPECT_EQ(outcome.end, ReconnectEnd::Resumed);
        EXPECT_EQ(outcome.attempts, c.backAt);
        EXPECT_EQ(outcome.words, "");
        EXPECT_EQ(b.fs.port.opens, c.opens);
        EXPECT_EQ(b.heardByLost(), c.heard);
        EXPECT_TRUE(b.fs.port.isOpen());
        EXPECT_FALSE(b.s.link.CommFail);
        EXPECT_FALSE(b.s.meter.PortFail);
        EXPECT_EQ(b.s.link.pendingUndo, "*" + b.s.meter.MeterAddr + "A1");
        ASSERT_EQ(b.reports.size(), size_t(c.backAt));
        EXPECT_EQ(b.reports.back().failure, "");
        EXPECT_EQ(b.reports.back().pauseUs, 0);
        EXPECT_TRUE(b.windows.empty()) << "no meter-type window on the way";
        EXPECT_TRUE(b.s.offerMeterType && b.s.chooseMeterTypeModal) << "put back for later";
        EXPECT_FALSE(linkIsBusy(b.s));
        b.expectIdentityKept();
    }
}

// Another meter behind the returning port: told in words, not resumed, and
// it hears identification and nothing else, not even what the lost meter
// was owed when the link is closed afterwards.
TEST(Reconnect, AnotherMeterIsNotResumed) {
    struct Case {
        sim::MeterConfig meter;
        std::string portName;
        std::string words;
        Lines heard;
    } cases[] = {
        {meterCfg(3, 3),
         "",
         "the meter on Com 2 is now a counter at address 3, not the DPM at address 0: not resumed",
         {kWakeUp0, "*0J132", "*3X16D", "*3G12D"}},
        {meterCfg(1, 0, 0x41),
         "",
         "the meter on Com 2 is now a DPM at address 0 with version 41, not the DPM at address 0 "
         "with version 40: not resumed",
         {kWakeUp0, "*0J132", "*0X16D"}},
        {meterCfg(1, 5),
         "",
         "the meter on Com 2 is now a DPM at address 5, not the DPM at address 0: not resumed",
         {kWakeUp0, "*0J132", "*5X16D"}},
        {meterCfg(2, 0),
         "/dev/ttyUSB1",
         "the meter on /dev/ttyUSB1 is now a weight meter at address 0, not the DPM at address 0: "
         "not resumed",
         {kWakeUp0, "*0J132", "*0X16D"}},
        {meterCfg(4, 0),
         "",
         "the meter on Com 2 is now a meter of unknown type at address 0, not the DPM at address "
         "0: not resumed",
         {kWakeUp0, "*0J132", "*0X16D"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        Bench b;
        b.establishedThenLost(meterCfg(1, 0));
        b.s.link.pendingUndo = "*0A1"; // the lost meter's output is to be stopped
        b.swapMeter(c.meter);
        ReconnectPlan plan;
        plan.portName = c.portName;

        const ReconnectOutcome outcome = b.run(plan);
        EXPECT_EQ(outcome.end, ReconnectEnd::OtherMeter);
        EXPECT_EQ(outcome.attempts, 1);
        EXPECT_EQ(outcome.words, c.words);
        ASSERT_EQ(b.reports.size(), 1u);
        EXPECT_EQ(b.reports[0].failure, c.words);
        EXPECT_EQ(b.reports[0].pauseUs, 0);
        EXPECT_FALSE(b.fs.port.isOpen());
        EXPECT_TRUE(b.windows.empty()) << "the operator is not asked for its type";
        b.expectIdentityKept();

        CloseLink(b.s);
        EXPECT_EQ(b.other.commandTexts(), c.heard);
        EXPECT_TRUE(b.heardByLost().empty());
    }
}

// The port opens but no meter answers (still powering up, or gone): each
// attempt wakes and asks once, the port rests closed, and the attempts go
// on until the meter answers or the limit passes.
TEST(Reconnect, NoMeterAnsweringAfterTheReopen) {
    const Lines asked{kWakeUp0, "*0J132"};
    struct Case {
        const char* what;
        int answersFrom; // 0: never
        ReconnectEnd end;
        int attempts;
        std::string words;
    } cases[] = {
        {"never", 0, ReconnectEnd::GaveUp, 4,
         "gave up reconnecting to Com 2 after 4 attempts: no meter answered on Com 2"},
        {"from the third attempt", 3, ReconnectEnd::Resumed, 3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b;
        b.establishedThenLost(meterCfg(1, 0));
        b.lost.meter(0).faults.silent = true;
        b.progress.attempting = [&b, &c](int n) {
            b.startedUs.push_back(b.fs.clock.nowUs() - b.startUs);
            if (n == c.answersFrom) b.lost.meter(0).faults.silent = false;
        };
        ReconnectPlan plan;
        plan.limitUs = 10 * kS;

        const ReconnectOutcome outcome = b.run(plan);
        EXPECT_EQ(outcome.end, c.end);
        EXPECT_EQ(outcome.attempts, c.attempts);
        EXPECT_EQ(outcome.words, c.words);
        Lines heard;
        for (int i = 1; i < c.attempts; ++i)
            heard.insert(heard.end(), asked.begin(), asked.end());
        if (c.end == ReconnectEnd::Resumed) {
            heard.insert(heard.end(), {kWakeUp0, "*0J132", "*0X16D"});
        } else {
            heard.insert(heard.end(), asked.begin(), asked.end());
        }
        EXPECT_EQ(b.heardByLost(), heard);
        for (size_t i = 0; i + 1 < b.reports.size(); ++i)
            EXPECT_EQ(b.reports[i].failure, "no meter answered on Com 2");
        EXPECT_EQ(b.fs.port.isOpen(), c.end == ReconnectEnd::Resumed);
        b.expectIdentityKept();
    }
}

} // namespace
