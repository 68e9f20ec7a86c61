// One port's meters read on fake time against the simulated meter: what
// the meters hear (a stream started and stopped, a bus polled meter by
// meter at each one's interval), and what the reader tells its sink as
// the port is lost and comes back.

#include "plant/PortReader.h"

#include "FakeSession.h"
#include "SimMeterPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using plant::InventoryMeter;
using Lines = std::vector<std::string>;

constexpr std::int64_t kS = 1'000'000;

// What the reader told, in order: "NAME online FAMILY at ADDRESS",
// "NAME reconnecting WHY"; readings apart, each meter's with their times.
class RecordingSink : public plant::ReaderSink {
  public:
    explicit RecordingSink(FakeClock& clock) : clock_(clock) {}
    void online(const InventoryMeter& m, const meterlink::MeterIdentity& id) override {
        told.push_back(m.name + " online " + id.family + " at " + std::to_string(id.address));
    }
    void reconnecting(const InventoryMeter& m, const std::string& why) override {
        told.push_back(m.name + " reconnecting " + why);
    }
    void reading(const InventoryMeter& m, const platform::LocalTime&,
                 const std::string& reading) override {
        readingUs[m.name].push_back(clock_.nowUs());
        lastReading[m.name] = reading;
    }

    Lines told;
    std::map<std::string, std::vector<std::int64_t>> readingUs;
    std::map<std::string, std::string> lastReading;

  private:
    FakeClock& clock_;
};

// A port on fake time with the simulated meters behind it.
struct PortBench {
    FakeSession f;
    SimMeterPeer peer{sim::BusMode::Rs485Full};
    RecordingSink sink{f.clock};
    plant::Inventory inv;

    PortBench() { f.port.setPeer(&peer); }
    ~PortBench() { f.port.setPeer(nullptr); }

    sim::Meter& addMeter(int address, int family = 1) {
        sim::MeterConfig cfg;
        cfg.address = address;
        cfg.family = family;
        return peer.addMeter(cfg);
    }
    // Reads the meters of `yaml` (one port, Com 2) until `stop` says so.
    void read(const std::string& yaml, const std::function<bool()>& stop) {
        inv = plant::parseInventory(yaml, "plant.yaml");
        f.s.settings.ComPort = 2;
        plant::PortReader reader(f.s, plant::byPort(inv).front(), sink);
        reader.run(stop);
    }
    // Until fake time `endUs`; a reader that would wait without letting
    // time pass is stopped after a while instead of hanging the test.
    void readUntil(const std::string& yaml, std::int64_t endUs) {
        long asked = 0;
        read(yaml, [&] { return f.clock.nowUs() >= endUs || ++asked > 1'000'000; });
    }
};

struct PortReaderOnFakes : ::testing::Test, PortBench {};

const char* const kStream = "meters:\n  - {name: tank, port: 2, baud: 9600, address: 1}\n";
const char* const kBus = R"(defaults: {port: 2, baud: 9600, bus: rs485}
meters:
  - {name: a, address: 1, read: poll 1}
  - {name: b, address: 2, read: poll 2}
  - {name: c, address: 3, read: poll 3}
)";

TEST_F(PortReaderOnFakes, AStreamIsStartedOnceIdentifiedAndStoppedAtTheEnd) {
    addMeter(1);
    readUntil(kStream, 3 * kS);
    // Identification, the end characters, the output started; at the end, stopped.
    EXPECT_EQ(peer.commandTexts(),
              (Lines{"***************1A1", "*1J132", "*1X16D", "*1X26D", "*1A0", "*1A1"}));
    EXPECT_EQ(sink.told, Lines{"tank online DPM at 1"});
    EXPECT_GT(sink.readingUs["tank"].size(), 20u); // ten a second, from 0.6 s to 3 s
    EXPECT_EQ(sink.lastReading["tank"], "+00012.3");
    EXPECT_FALSE(f.port.isOpen());
}

TEST_F(PortReaderOnFakes, ABusIsPolledMeterByMeterEachAtItsInterval) {
    addMeter(1);
    addMeter(2, 2);
    addMeter(3, 3);
    readUntil(kBus, 16 * kS);
    EXPECT_EQ(sink.told,
              (Lines{"a online DPM at 1", "b online Weight Meter at 2", "c online Counter at 3"}));
    // Each meter identified in turn before any is polled; no output started.
    std::map<char, std::vector<std::int64_t>> polled; // address -> when its Latest came
    std::int64_t identifiedUs = 0;
    for (const sim::HeardLine& l : peer.commands()) {
        EXPECT_NE(l.text.substr(2), "A0") << "a polled bus streams nothing";
        if (l.text.size() == 4 && l.text.substr(2) == "B1")
            polled[l.text[1]].push_back(l.atUs);
        else
            identifiedUs = l.atUs;
    }
    EXPECT_EQ(polled.size(), 3u);
    for (const auto& [address, times] : polled) {
        SCOPED_TRACE(std::string("address ") + address);
        const std::int64_t every = (address - '0') * kS;
        EXPECT_GT(times.front(), identifiedUs);
        // From the first turn on, every `every` seconds, late at most by the
        // exchanges before it in the same turn; never made up, never early.
        for (std::size_t k = 1; k < times.size(); ++k)
            EXPECT_NEAR(double(times[k] - times[k - 1]), double(every), 50'000.0) << k;
        EXPECT_NEAR(double(times.size()), double(12 * kS / every), 1.0);
    }
    // In each turn the meters go in the inventory's order.
    EXPECT_LT(polled['1'].front(), polled['2'].front());
    EXPECT_LT(polled['2'].front(), polled['3'].front());
}

// A port that cannot be opened at the start is tried again after the
// reconnect routine's pauses (0.5 s, then twice as long each time): open at
// 3.5 s, the attempt after it is there at 3 s.
TEST_F(PortReaderOnFakes, APortMissingAtTheStartIsTriedAfterEachPause) {
    addMeter(1);
    f.port.failAllOpens = true;
    f.clock.schedule(3 * kS, [&] { f.port.failAllOpens = false; });
    readUntil(kStream, 6 * kS);
    EXPECT_EQ(sink.told, (Lines{"tank reconnecting the port cannot be opened (Port 2 cannot be "
                                "opened.)",
                                "tank online DPM at 1"}));
    ASSERT_FALSE(peer.commands().empty());
    EXPECT_GE(peer.commands().front().atUs, 3'500'000);
    EXPECT_LT(peer.commands().front().atUs, 3'600'000);
}

// A streaming meter that goes silent while its port stays open (powered
// off behind a network serial server): after five of its reading periods
// it is stopped and looked for as after a lost port, and the same meter,
// answering again, has its output started again.
TEST_F(PortReaderOnFakes, AStreamThatStopsIsLookedForAgain) {
    sim::MeterConfig cfg;
    cfg.address = 1;
    cfg.outputPeriodMs = 500; // a stall: 2.5 s without a reading
    sim::Meter& meter = peer.addMeter(cfg);
    std::size_t heardBefore = 0;
    f.clock.schedule(4 * kS, [&] {
        meter.faults.silent = true;
        heardBefore = peer.commands().size();
    });
    f.clock.schedule(9 * kS, [&] { meter.faults.silent = false; });
    readUntil(kStream, 14 * kS);

    EXPECT_EQ(sink.told,
              (Lines{"tank online DPM at 1",
                     "tank reconnecting link lost (the meter stopped sending: no reading for "
                     "2.5 s)",
                     "tank online DPM at 1"}));
    // Its output stopped; identification alone until it answers; its output
    // started again, and stopped at the end.
    const Lines heard = peer.commandTexts();
    EXPECT_EQ(Lines(heard.begin() + std::ptrdiff_t(heardBefore), heard.end()),
              (Lines{"*1A1", "***************1A1", "*1J132", "***************1A1", "*1J132",
                     "*1X16D", "*1X26D", "*1A0", "*1A1"}));
    // The stop: 2.5 s after the last reading before the silence (and the
    // time its command takes on the line); the next reading after 9 s.
    const std::int64_t stopUs = peer.commands()[heardBefore].atUs;
    const std::vector<std::int64_t>& at = sink.readingUs["tank"];
    const auto next = std::upper_bound(at.begin(), at.end(), stopUs);
    ASSERT_NE(next, at.begin());
    EXPECT_GE(stopUs - *(next - 1), std::int64_t(2.5 * kS));
    EXPECT_LT(stopUs - *(next - 1), std::int64_t(2.6 * kS));
    ASSERT_NE(next, at.end());
    EXPECT_GT(*next, 9 * kS);
    EXPECT_GE(at.end() - next, 5); // two a second from 9.7 s to 14 s
}

// The port is pulled out at 5 s and can be opened again `backAfterUs`
// later, with the same meters behind it or another.
TEST(PortReaderAfterALostPort, GoesOnOnlyWithTheSameMeter) {
    constexpr std::int64_t kLossUs = 5 * kS;
    const std::string lost = "link lost (The device was removed.)";
    struct Case {
        const char* what;
        const char* yaml;
        int otherFamily; // 0: the same meters come back
        Lines told;      // after the first identification
        Lines heardAfterLoss;
    } cases[] = {
        {"a stream, back",
         kStream,
         0,
         {"tank reconnecting " + lost, "tank online DPM at 1"},
         {"***************1A1", "*1J132", "*1X16D", "*1X26D", "*1A0", "*1A1"}},
        {"a stream, another meter behind the port",
         kStream,
         3,
         {"tank reconnecting " + lost,
          "tank reconnecting the meter on Com 2 is now a counter at address 1, not the DPM at "
          "address 1: not resumed"},
         {}},
        {"a bus, back",
         kBus,
         0,
         {"a reconnecting " + lost, "b reconnecting " + lost, "c reconnecting " + lost,
          "a online DPM at 1", "b online Weight Meter at 2", "c online Counter at 3"},
         {"***************1A1", "*1J132", "*1X16D", "*1B1", "*2B1", "*3B1", "*1B1"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        PortBench t;
        t.addMeter(1);
        t.addMeter(2, 2);
        t.addMeter(3, 3);
        SimMeterPeer other{sim::BusMode::Rs485Full};
        std::size_t heardBefore = 0;
        t.f.clock.schedule(kLossUs, [&] {
            heardBefore = t.peer.commands().size();
            t.f.port.failAllOpens = true;
            t.f.port.pullOut();
        });
        t.f.clock.schedule(kLossUs + 1 * kS, [&] {
            t.f.port.failAllOpens = false;
            if (k.otherFamily == 0) return;
            sim::MeterConfig cfg;
            cfg.family = k.otherFamily;
            cfg.address = 1;
            other.addMeter(cfg);
            t.f.port.setPeer(&other);
        });
        t.readUntil(k.yaml, kLossUs + 4 * kS);
        Lines told = t.sink.told;
        told.erase(told.begin(), told.begin() + std::ptrdiff_t(t.inv.meters.size()));
        EXPECT_EQ(told, k.told);
        const Lines heard = t.peer.commandTexts();
        EXPECT_EQ(Lines(heard.begin() + std::ptrdiff_t(heardBefore), heard.end()),
                  k.heardAfterLoss);
        if (k.otherFamily != 0) {
            // Identification alone: no output started, no poll.
            EXPECT_EQ(other.commandTexts(),
                      (Lines{"***************1A1", "*1J132", "*1X16D", "*1G12D"}));
        }
    }
}

} // namespace
