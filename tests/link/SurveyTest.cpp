// The bus survey on fake time against simulated meters: who is found, what
// the meters heard and when, how silence, collisions, a stop and a lost
// line end it.

#include "link/Survey.h"

#include "link/ScanPlan.h"
#include "link/Transport.h"

#include "FakeSession.h"
#include "SimMeterPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace meterlink;
using namespace session;

namespace {

// A meter as the found callback saw it in the session.
struct Found {
    int address;
    int family;
    int version;
    std::int16_t baudIdx;
    bool operator==(const Found& o) const {
        return address == o.address && family == o.family && version == o.version &&
               baudIdx == o.baudIdx;
    }
};

std::ostream& operator<<(std::ostream& os, const Found& f) {
    return os << "{" << f.address << ", " << f.family << ", " << f.version << ", " << f.baudIdx
              << "}";
}

// The address as a command names it: 0-9, then A-V.
std::string addressChar(int a) {
    return std::string(1, a < 10 ? char('0' + a) : char('A' + a - 10));
}

class Survey : public ::testing::Test {
  protected:
    FakeSession fs;
    Session& s = fs.s;
    SimMeterPeer peer{sim::BusMode::Rs485Full};
    SurveyProgress progress;
    std::vector<Found> found;
    std::vector<int> asked;      // addresses, as the asking callback saw them
    std::vector<int> collisions; // addresses
    bool busyThroughout = true;

    void SetUp() override {
        fs.port.setPeer(&peer);
        peer.attachPort(&fs.port);
        s.settings.ComPort = 2;
        progress.asking = [this](int address, std::size_t index, std::size_t count) {
            EXPECT_EQ(asked.size() % count, index);
            asked.push_back(address);
            busyThroughout = busyThroughout && linkIsBusy(s);
        };
        progress.found = [this](int address) {
            EXPECT_EQ(s.meter.MeterAddrNum, address);
            found.push_back({address, s.meter.MeterType, s.meter.MeterVersion, s.settings.BaudIdx});
        };
        progress.collision = [this](int address) { collisions.push_back(address); };
    }

    sim::Meter& meterAt(int address, int family = 1, int baud = 9600) {
        sim::MeterConfig cfg;
        cfg.family = family;
        cfg.address = address;
        cfg.baud = baud;
        return peer.addMeter(cfg);
    }

    // The questions the meters heard, as "*AJ132" lines.
    std::vector<sim::HeardLine> questions() const {
        std::vector<sim::HeardLine> out;
        for (const sim::HeardLine& l : peer.commands())
            if (l.text.size() == 6 && l.text.substr(2) == "J132") out.push_back(l);
        return out;
    }
};

TEST(SurveyPlan, AddressesAndRatesAsAskedFor) {
    struct Case {
        std::vector<int> addresses;
        std::int16_t baudIdx;
        std::vector<int> expectAddresses;
        std::vector<std::int16_t> expectRates;
    };
    std::vector<int> all(32);
    for (int a = 0; a < 32; ++a)
        all[std::size_t(a)] = a;
    const Case cases[] = {
        {{}, 5, all, {5}},
        {{7, 3, 9}, 0, {7, 3, 9}, {0}},
        {{4}, kAllRates, {4}, {6, 5, 4, 3, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        const SurveyPlan plan = surveyPlan(c.addresses, c.baudIdx, 250'000);
        EXPECT_EQ(plan.addresses, c.expectAddresses);
        EXPECT_EQ(plan.rates, c.expectRates);
        EXPECT_EQ(plan.answerTimeUs, 250'000);
    }
}

TEST_F(Survey, FindsEachMeterOnceAndWakesEveryAddressBeforeAskingAny) {
    meterAt(3);
    meterAt(7, 3);
    meterAt(20, 2);
    const SurveyOutcome outcome = survey(s, surveyPlan({}, 5, 250'000), progress);

    EXPECT_EQ(found, (std::vector<Found>{{3, 1, 0x40, 5}, {7, 3, 0x50, 5}, {20, 2, 0x40, 5}}));
    EXPECT_EQ(outcome.found, 3);
    EXPECT_EQ(outcome.collisions, 0);
    EXPECT_FALSE(outcome.portFailed);
    EXPECT_FALSE(outcome.stopped);
    EXPECT_TRUE(collisions.empty());
    EXPECT_EQ(asked, surveyPlan({}, 5, 0).addresses);
    EXPECT_TRUE(busyThroughout);
    EXPECT_FALSE(linkIsBusy(s));
    EXPECT_TRUE(fs.port.rts());
    EXPECT_TRUE(fs.port.dtr());

    // The 32 wake-up lines first, then each address asked once, in order,
    // the first question half a second after the last wake-up line.
    const auto& heard = peer.commands();
    ASSERT_GT(heard.size(), 32u);
    for (int a = 0; a < 32; ++a)
        EXPECT_EQ(heard[std::size_t(a)].text, "***************" + addressChar(a) + "A1") << a;
    const auto q = questions();
    ASSERT_EQ(q.size(), 32u);
    for (int a = 0; a < 32; ++a)
        EXPECT_EQ(q[std::size_t(a)].text, "*" + addressChar(a) + "J132") << a;
    EXPECT_GE(q[0].atUs - heard[31].atUs, 500'000);
}

// A silent address costs the time given to answer (from the end of the
// question on the line), not the two seconds of an ordinary reply, at a
// high rate and at a low one where the question itself takes a quarter
// of a second.
TEST_F(Survey, ASilentAddressIsLeftAfterTheTimeGivenToAnswer) {
    struct Case {
        int baud;
        std::int16_t baudIdx;
    };
    for (const Case c : {Case{9600, 5}, Case{300, 0}}) {
        SCOPED_TRACE(c.baud);
        FakeSession session;
        SimMeterPeer bus{sim::BusMode::Rs485Full};
        session.port.setPeer(&bus);
        sim::MeterConfig cfg;
        cfg.address = 12;
        cfg.baud = c.baud;
        bus.addMeter(cfg);
        session.s.settings.ComPort = 2;
        std::vector<int> met;
        SurveyProgress p;
        p.found = [&](int a) { met.push_back(a); };
        survey(session.s, surveyPlan({10, 11, 12, 13}, c.baudIdx, 250'000), p);
        EXPECT_EQ(met, std::vector<int>{12});

        std::vector<std::int64_t> at;
        for (const sim::HeardLine& l : bus.commands())
            if (l.text.size() == 6 && l.text.substr(2) == "J132") at.push_back(l.atUs);
        ASSERT_GE(at.size(), 3u);
        // The question to 11 followed the unanswered one to 10 once its
        // answer time had passed, and well before two seconds.
        const std::int64_t questionUs = lineTimeUs(session.s, 7);
        const std::int64_t gap = at[1] - at[0];
        EXPECT_GE(gap, 250'000 + questionUs);
        EXPECT_LT(gap, 250'000 + 3 * questionUs + 100'000);
    }
}

TEST_F(Survey, TwoMetersAtOneAddressAreACollisionAndAddressZeroNone) {
    meterAt(5);
    meterAt(5, 3);
    meterAt(9, 2);
    const SurveyOutcome outcome = survey(s, surveyPlan({0, 5, 9}, 5, 250'000), progress);

    // Every meter answers address 0 as well: that is no collision, and no
    // meter is listed there that is elsewhere.
    EXPECT_EQ(collisions, std::vector<int>{5});
    EXPECT_EQ(outcome.collisions, 1);
    EXPECT_EQ(found, (std::vector<Found>{{9, 2, 0x40, 5}}));
    EXPECT_EQ(outcome.found, 1);
    EXPECT_EQ(asked, (std::vector<int>{0, 5, 9}));
}

TEST_F(Survey, StopsWhereItIsAskedToAndAsksNoFurther) {
    meterAt(2);
    meterAt(6);
    progress.stopRequested = [this] { return asked.size() == 4; };
    const SurveyOutcome outcome = survey(s, surveyPlan({1, 2, 3, 4, 5, 6}, 5, 250'000), progress);

    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(asked, (std::vector<int>{1, 2, 3, 4}));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].address, 2);
    const auto q = questions();
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q.back().text, "*4J132");
    EXPECT_FALSE(linkIsBusy(s));
}

TEST_F(Survey, EndsWhenTheLineGoesAndWhenTheProgramEnds) {
    meterAt(2);
    // The adapter is pulled out while address 3 is asked: nothing hangs,
    // nothing more is asked.
    std::int64_t pulledAt = 0;
    progress.asking = [&](int address, std::size_t, std::size_t) {
        asked.push_back(address);
        if (address == 3) {
            pulledAt = fs.clock.nowUs() + 100'000;
            peer.bus().setAdapterGoneAtUs(pulledAt);
        }
    };
    SurveyOutcome outcome = survey(s, surveyPlan({1, 2, 3, 4, 5, 6}, 5, 250'000), progress);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(asked, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(found.size(), 1u);
    EXPECT_FALSE(fs.port.isOpen());

    // The program ending stops it as well, at every rate of a survey of all.
    FakeSession ending;
    SimMeterPeer other{sim::BusMode::Rs485Full};
    ending.port.setPeer(&other);
    std::vector<std::int16_t> rates;
    SurveyProgress p;
    p.asking = [&](int, std::size_t, std::size_t) {
        rates.push_back(ending.s.settings.BaudIdx);
        endLink(ending.s);
    };
    outcome = survey(ending.s, surveyPlan({1, 2}, kAllRates, 250'000), p);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(rates, std::vector<std::int16_t>{6});
}

TEST_F(Survey, AtEveryRateFindsTheMeterAtItsOwnAndOnlyThere) {
    meterAt(4, 1, 2400);
    const SurveyOutcome outcome = survey(s, surveyPlan({4}, kAllRates, 100'000), progress);

    EXPECT_EQ(found, (std::vector<Found>{{4, 1, 0x40, 3}}));
    EXPECT_EQ(outcome.found, 1);
    // The port was opened once at each rate, from the highest down.
    std::vector<std::string> rates;
    for (const auto& open : fs.port.opens)
        rates.push_back(open.second.substr(0, open.second.find(',')));
    EXPECT_EQ(rates,
              (std::vector<std::string>{"19200", "9600", "4800", "2400", "1200", "600", "300"}));
}

TEST_F(Survey, APortThatCannotBeOpenedEndsItWithNothingSent) {
    meterAt(1);
    fs.port.failAllOpens = true;
    const SurveyOutcome outcome = survey(s, surveyPlan({1, 2}, kAllRates, 250'000), progress);

    EXPECT_TRUE(outcome.portFailed);
    EXPECT_TRUE(s.meter.PortFail);
    EXPECT_EQ(s.settings.BaudIdx, 6) << "the rate it failed at";
    EXPECT_TRUE(fs.port.writes.empty());
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(linkIsBusy(s));
}

} // namespace
