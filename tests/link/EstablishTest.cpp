#include "link/Establish.h"

#include "link/Transport.h"

#include "FakeSession.h"
#include "PortGate.h"
#include "PortOpens.h"
#include "SimMeterPeer.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

using namespace meterlink;
using namespace session;

namespace {

using Attempts = std::vector<std::pair<int, int>>; // port, baud index
using Lines = std::vector<std::string>;

Attempts indexesOn(int port, const std::vector<int>& indexes) {
    Attempts out;
    for (int i : indexes)
        out.emplace_back(port, i);
    return out;
}

const std::vector<std::string> kFrom9600{"9600", "19200", "300", "600", "1200", "2400", "4800"};

// The scan on fake time, without a window: the settings file in a folder of
// its own, the simulated meter behind one port number.
class Establish : public ::testing::Test {
  protected:
    TempFolder dir;
    FakeSession fs;
    Session& s = fs.s;
    SimMeterPeer sim;
    std::unique_ptr<PortGate> gate;
    SettingsFile settingsFile{s};
    Attempts attempts;
    EstablishProgress progress;

    void SetUp() override {
        s.appFolder = dir.path();
        dir.write("Settings.SSS", "15021\r\n");
        progress.attempting = [this](std::int16_t port, std::int16_t baudIdx) {
            // The link values already name what is tried.
            EXPECT_EQ(s.settings.ComPort, port);
            EXPECT_EQ(s.settings.BaudIdx, baudIdx);
            attempts.emplace_back(port, baudIdx);
        };
    }

    // The settings file as the window loads it, then the operator's choices.
    void choose(const char* saved, std::int16_t comPort, std::int16_t baudIdx) {
        dir.write("Settings.SSS", saved);
        settingsFile.load();
        s.settings.ComPort = comPort;
        s.settings.BaudIdx = baudIdx;
    }

    void meterOn(int portNumber, int family, int address, int baud) {
        gate = meterOnPort(fs.port, sim, portNumber, family, address, baud);
    }

    Lines written() const {
        Lines out;
        for (const auto& w : fs.port.writes)
            out.push_back(w.bytes);
        return out;
    }
};

TEST_F(Establish, NoMeterTriesBothPortsAtEveryRate) {
    meterOn(3, 1, 0, 9600);
    choose("15021\r\n", 0, 7);
    const EstablishOutcome outcome = establish(s, settingsFile, true, progress);

    Opens expected = ratesOn(2, kFrom9600);
    for (auto& o : ratesOn(1, kFrom9600))
        expected.push_back(o);
    EXPECT_EQ(fs.port.opens, expected);
    Attempts tried = indexesOn(2, {5, 6, 0, 1, 2, 3, 4});
    for (auto& a : indexesOn(1, {5, 6, 0, 1, 2, 3, 4}))
        tried.push_back(a);
    EXPECT_EQ(attempts, tried);
    // Each attempt wakes the meter and asks its address.
    const Lines lines = written();
    ASSERT_EQ(lines.size(), 28u);
    EXPECT_EQ(lines[0], "***************0A1\r");
    EXPECT_EQ(lines[1], "*0J132\r");

    EXPECT_FALSE(outcome.established);
    EXPECT_TRUE(outcome.allBauds);
    EXPECT_FALSE(outcome.stopped);
    EXPECT_TRUE(s.link.CommFail);
    EXPECT_EQ(dir.read("Settings.SSS"), "15021\r\n") << "a failure saves nothing";
    EXPECT_FALSE(linkIsBusy(s));
}

TEST_F(Establish, MissingPortEndsItsPassAtOnce) {
    fs.port.missingPorts = {2};
    choose("15021\r\n", 0, 7);
    const EstablishOutcome outcome = establish(s, settingsFile, true, progress);
    EXPECT_EQ(fs.port.opens, ratesOn(1, kFrom9600));
    EXPECT_EQ(attempts.front(), std::make_pair(2, 5)) << "port 2 was tried once";
    EXPECT_EQ(attempts.size(), 8u);
    EXPECT_FALSE(outcome.established);
}

TEST_F(Establish, UnknownPortsWithADefiniteRate) {
    struct Case {
        const char* saved;
        Opens opens;
    } cases[] = {
        {"15051\r\n", {{1, "9600,n,8,1"}, {2, "9600,n,8,1"}}}, // saved port 5 starts at 1
        {"15021\r\n", {{2, "9600,n,8,1"}, {1, "9600,n,8,1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        fs.port.opens.clear();
        choose(c.saved, 0, 5);
        const EstablishOutcome outcome = establish(s, settingsFile, true);
        EXPECT_EQ(fs.port.opens, c.opens);
        EXPECT_FALSE(outcome.established);
        EXPECT_FALSE(outcome.allBauds);
    }
}

TEST_F(Establish, SuccessAfterScanningSavesTheWorkingPortAndRate) {
    meterOn(1, 3, 0, 19200);
    choose("3112x\r\n", 0, 7);
    const EstablishOutcome outcome = establish(s, settingsFile, true, progress);
    // Saved port 12 is not one of 1 and 2: the scan starts on port 1 at 600.
    EXPECT_EQ(fs.port.opens, ratesOn(1, {"600", "1200", "2400", "4800", "9600", "19200"}));
    EXPECT_EQ(attempts.back(), std::make_pair(1, 6));
    EXPECT_TRUE(outcome.established);
    EXPECT_EQ(s.settings.ComPort, 1);
    EXPECT_EQ(s.settings.BaudIdx, 6);
    EXPECT_EQ(dir.read("Settings.SSS"), "3601x\r\n");
    EXPECT_FALSE(linkIsBusy(s));
}

TEST_F(Establish, OneAttemptAtAChosenPortAboveNine) {
    meterOn(12, 2, 3, 9600);
    choose("15021z\r\n", 12, 5);
    const EstablishOutcome outcome = establish(s, settingsFile, false, progress);
    EXPECT_EQ(fs.port.opens, (Opens{{12, "9600,n,8,1"}}));
    EXPECT_EQ(attempts, (Attempts{{12, 5}}));
    EXPECT_TRUE(outcome.established);
    EXPECT_EQ(s.meter.MeterTypeName, " Weight Meter");
    EXPECT_EQ(s.meter.MeterAddrShown, "3");
    EXPECT_EQ(dir.read("Settings.SSS"), "25121z\r\n");
    EXPECT_TRUE(fs.port.isOpen()) << "the link stays open for the main menu";
}

// A line that brings a few junk bytes every 50 ms and never a carriage
// return: each attempt ends within the wake-up pause and one reply limit.
TEST_F(Establish, NoisyLineFailsWithinItsLimit) {
    for (int t = 3; t < 400'000; t += 50)
        fs.port.deliverAtMs(t, "\x9A\x05\xE3");
    choose("15021\r\n", 2, 7);
    const auto start = fs.clock.nowUs();
    const EstablishOutcome outcome = establish(s, settingsFile, false, progress);
    ASSERT_EQ(fs.port.opens.size(), 7u);
    const std::int64_t perAttempt = 500'000 + 20'000 + replyLimitUs(s);
    EXPECT_LE(fs.clock.nowUs() - start, 7 * perAttempt);
    EXPECT_EQ(written().size(), 14u) << "wake-up and J132 at each rate, nothing more";
    EXPECT_FALSE(outcome.established);
}

// A stop asked for during an attempt ends the scan after it; nothing is
// saved, even when that attempt found the meter.
TEST_F(Establish, StopEndsTheScanAfterTheAttempt) {
    struct Case {
        const char* what;
        bool meter;
    } cases[] = {{"no meter", false}, {"meter found", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs.port.opens.clear();
        if (c.meter) meterOn(2, 1, 0, 300); // found at the third attempt
        choose("15021\r\n", 0, 7);
        progress.stopRequested = [this] { return fs.port.opens.size() == 3; };
        const EstablishOutcome outcome = establish(s, settingsFile, true, progress);
        EXPECT_EQ(fs.port.opens.size(), 3u);
        EXPECT_TRUE(outcome.stopped);
        EXPECT_FALSE(outcome.established);
        EXPECT_EQ(dir.read("Settings.SSS"), "15021\r\n");
    }
}

// The program ending under the scan stops it the same way.
TEST_F(Establish, ProgramEndingStopsTheScan) {
    choose("15021\r\n", 0, 7);
    fs.pump.onYield = [this] {
        if (fs.port.opens.size() == 2) s.link.ending = true;
    };
    const EstablishOutcome outcome = establish(s, settingsFile, true, progress);
    fs.pump.onYield = nullptr;
    EXPECT_EQ(fs.port.opens.size(), 2u);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(dir.read("Settings.SSS"), "15021\r\n");
}

} // namespace
