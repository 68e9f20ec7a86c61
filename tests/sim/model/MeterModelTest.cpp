// The simulated meter on its own: the reply forms the program relies on,
// memory that keeps what is written, continuous output, the bus and faults.

#include "Bus.h"
#include "Hex.h"
#include "Meter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using sim::Bus;
using sim::BusMode;
using sim::MeterConfig;

// A computer on the line: sends, lets time pass, collects what came back.
struct Line {
    explicit Line(BusMode mode = BusMode::Rs232) : bus(mode) {}
    Bus bus;
    std::int64_t now = 0;
    int baud = 9600;

    void send(const std::string& text) { bus.fromHost(text, now, baud); }
    std::string listen(int ms) {
        now += ms * 1000LL;
        return bus.toHost(now);
    }
    // A question and everything heard in the three seconds after it.
    std::string ask(const std::string& command) {
        send(command + "\r");
        return listen(3000);
    }
};

MeterConfig dpm(int address = 0) {
    MeterConfig c;
    c.family = 1;
    c.address = address;
    return c;
}

TEST(MeterIdentity, AnswersTheQuestionsOfIdentification) {
    struct Case {
        int family, version, address;
        bool vf;
        std::string command, reply;
    } cases[] = {
        {1, -1, 0, true, "*0X16D", "4001"},   // a current DPM
        {1, 0x25, 0, true, "*0X16D", "2501"}, // old DPM (no carriage return, below)
        {3, -1, 0, true, "*0X16D", "5003"},   // counter
        {6, 0x31, 0, true, "*0X16D", "3106"}, // weight-meter transmitter
        {8, -1, 0, true, "*0X16D", "4008"},
        {0, -1, 0, true, "*0X16D", "4000"},
        {12, -1, 0, true, "*0X16D", "400C"},
        {1, -1, 12, true, "*CX16D", "4001"}, // its own address character
        {1, -1, 12, true, "*0X16D", "4001"}, // and "0"
        {1, -1, 12, true, "*0J132", "AC"},   // 9600 baud code in the upper bits, 12 below
        {1, -1, 31, true, "*VJ132", "BF"},
        {3, -1, 0, true, "*0G12D", "90"}, // counter with the VF curve: 128 < 144 < 176
        {3, -1, 0, false, "*0G12D", "21"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + " family " + std::to_string(c.family));
        Line line;
        MeterConfig cfg;
        cfg.family = c.family;
        cfg.version = c.version;
        cfg.address = c.address;
        cfg.vfCurve = c.vf;
        line.bus.addMeter(cfg);
        const bool old = c.version == 0x25;
        EXPECT_EQ(line.ask(c.command), c.reply + (old ? "" : "\r"));
    }
}

TEST(MeterIdentity, OldFirmwareLeavesOutTheCarriageReturn) {
    struct Case {
        int family, version;
        bool cr;
    } cases[] = {{1, 0x25, false}, {1, 0x26, true},  {5, 0x10, false}, {3, 0x43, false},
                 {3, 0x44, true},  {7, 0x20, false}, {2, 0x10, true},  {6, 0x01, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.family) + "/" + std::to_string(c.version));
        Line line;
        MeterConfig cfg;
        cfg.family = c.family;
        cfg.version = c.version;
        line.bus.addMeter(cfg);
        const std::string reply = line.ask("*0B1");
        ASSERT_FALSE(reply.empty());
        EXPECT_EQ(reply.back() == '\r', c.cr);
    }
}

TEST(MeterMemory, SetupReadsAgreeWithTheWordReads) {
    for (int family : {1, 2, 3}) {
        SCOPED_TRACE(family);
        Line line;
        MeterConfig cfg;
        cfg.family = family;
        auto& m = line.bus.addMeter(cfg);
        const std::string setup = line.ask("*0XU1D");
        ASSERT_EQ(setup.size(), 121u);
        EXPECT_EQ(setup.back(), '\r');
        // Word L sits at characters 4 x (29 - L) + 1 onward, highest first.
        for (int loc : {0x1D, 0x15, 0x10, 0x00}) {
            EXPECT_EQ(setup.substr(4 * (29 - loc), 4), hex4(m.nv[loc]));
            EXPECT_EQ(line.ask("*0X1" + hex4(loc).substr(2)), hex4(m.nv[loc]) + "\r");
        }
        EXPECT_EQ(line.ask("*0X26D"), hex4(m.nv[0x6D]) + hex4(m.nv[0x6C]) + "\r");
        EXPECT_EQ(line.ask("*0XZ22").size(), 35u * 4 + 1);
        EXPECT_EQ(line.ask("*0XL54").size(), 21u * 4 + 1);
        EXPECT_EQ(line.ask("*0XXA0").size(), 33u * 4 + 1);
        EXPECT_EQ(line.ask("*0GZA6").size(), 35u * 2 + 1);
    }
}

TEST(MeterMemory, ContentsFollowTheMemoryMaps) {
    struct Case {
        int family, boardClass;
        int inptypeDigit; // upper digit of INPTYPE (10L) for DPM and weight meter
    } cases[] = {{1, 1, 7}, {1, 2, 0xC}, {1, 3, 3}, {2, 1, 7}, {2, 2, 0xC}, {2, 3, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.family) + " class " + std::to_string(c.boardClass));
        Line line;
        MeterConfig cfg;
        cfg.family = c.family;
        cfg.boardClass = c.boardClass;
        line.bus.addMeter(cfg);
        const std::string w10 = line.ask("*0X110");
        EXPECT_EQ(std::stoi(w10.substr(2, 1), nullptr, 16), c.inptypeDigit);
    }

    Line line;
    MeterConfig cfg = dpm();
    cfg.displayMode = 0xA;
    auto& m = line.bus.addMeter(cfg);
    // Option byte: the working copy carries the fitted-board bit on top of
    // the stored OPTIONS (11H).
    const std::string stored = line.ask("*0X111").substr(0, 2);
    EXPECT_EQ(line.ask("*0G130"), "09\r");
    EXPECT_EQ(stored, "08");
    EXPECT_EQ(line.ask("*0G134").substr(0, 1), "A"); // remote display mode
    EXPECT_EQ(line.ask("*0X26B"), "07032423\r");     // Show 7, Skip 3, Stop $, Start #
    EXPECT_EQ(m.nv[0x6C], 0x0D00);                   // TSTOP CR, TSTART none

    Line counterLine;
    MeterConfig ccfg;
    ccfg.family = 3;
    ccfg.displayMode = 0xC;
    counterLine.bus.addMeter(ccfg);
    EXPECT_EQ(counterLine.ask("*0G134").substr(0, 1), "C"); // CONFIG's first digit
    EXPECT_EQ(counterLine.ask("*0X4BF").size(), 17u);       // analog-output calibration
    EXPECT_NE(counterLine.ask("*0X1D6"), "FFFF\r");         // the VF curve is there
}

TEST(MeterMemory, WritesAreKeptAndReadBack) {
    Line line;
    auto& m = line.bus.addMeter(dpm(5));
    const std::string word15 = line.ask("*5X115").substr(0, 4);
    EXPECT_EQ(word15, "2400");
    // The configuration probe: CONFIG's upper digit set to 1 shows in its
    // working copy at once, and the stored word goes back.
    line.ask("*5W115" + std::string("1400"));
    EXPECT_EQ(line.ask("*5X115"), "1400\r");
    EXPECT_EQ(line.ask("*5G1DE"), "14\r");
    line.ask("*5W115" + word15);
    EXPECT_EQ(line.ask("*5G1DE"), "24\r");

    // Data is kept as its value: lower-case digits read back in upper case.
    line.ask("*5W26B0703242a");
    EXPECT_EQ(line.ask("*5X26B"), "0703242A\r");
    // A write stops where its data stops being four hex digits a word.
    line.ask("*5W3031234ZZZZ5678");
    EXPECT_EQ(m.nv[0x03], 0x1234);
    EXPECT_NE(m.nv[0x02], 0x5678);
    // Version and family cannot be written over; the format bits can.
    line.ask("*5W16D9923");
    EXPECT_EQ(line.ask("*5X16D"), "4021\r");
}

TEST(MeterMemory, AMemoryImageSavedAndLoadedComesBackTheSame) {
    // Two counters with different contents; the image of the first is
    // written into the second the way the memory-image file load does it.
    Line line;
    MeterConfig a;
    a.family = 3;
    a.address = 1;
    a.seed = 7;
    MeterConfig b = a;
    b.address = 2;
    b.seed = 99;
    b.vfCurve = false;
    auto& ma = line.bus.addMeter(a);
    auto& mb = line.bus.addMeter(b);
    ASSERT_NE(ma.nv, mb.nv);

    const char* reads[] = {"XW1F", "XW3F", "XW5F", "XW7F", "XXA0"};
    const char* writes[] = {"WW1F", "WR3A", "WW5F", "WW7F", "WXA0"};
    std::string blocks[5];
    for (int i = 0; i < 5; ++i) {
        blocks[i] = line.ask(std::string("*1") + reads[i]);
        ASSERT_EQ(blocks[i].back(), '\r');
        blocks[i].pop_back();
    }
    EXPECT_EQ(blocks[4].size(), 132u);
    blocks[1].erase(0, 20);
    for (int i = 0; i < 5; ++i)
        line.ask(std::string("*2") + writes[i] + blocks[i]);

    for (int loc = 0; loc <= 0xA0; ++loc) {
        if (loc >= 0x3B && loc <= 0x3F) continue; // the load leaves these alone
        EXPECT_EQ(mb.nv[loc], ma.nv[loc]) << std::hex << loc;
    }
    // Read back through the protocol, the second meter gives the same answers.
    EXPECT_EQ(line.ask("*2XW1F"), blocks[0] + "\r");
}

TEST(MeterMemory, TedsWriteGoesToTheTedsMemory) {
    Line line;
    MeterConfig cfg = dpm(1);
    auto& m = line.bus.addMeter(cfg);
    const auto nvBefore = m.nv;
    std::string data;
    for (int i = 0; i < 32; ++i)
        data += hex4(0x1000 + i);
    line.ask("*1TWA0" + data);
    EXPECT_EQ(m.teds[0xA0], 0x1000);
    EXPECT_EQ(m.teds[0x81], 0x101F);
    EXPECT_EQ(m.nv, nvBefore);
}

TEST(MeterReadings, LatestPeakAndPeakReset) {
    Line line;
    MeterConfig cfg = dpm();
    cfg.signal.kind = sim::Signal::Kind::Ramp;
    cfg.signal.value = 50;
    cfg.signal.amplitude = 50; // 0 up to 100 over 100 s
    cfg.signal.periodS = 100;
    line.bus.addMeter(cfg);
    auto value = [](const std::string& reply) { return std::stod(reply); };
    line.now = 10'000'000;
    EXPECT_EQ(line.ask("*0B1"), "+00010.0\r"); // taken when the command has arrived
    line.now = 80'000'000;
    EXPECT_NEAR(value(line.ask("*0B2")), 80.0, 0.1); // the highest so far
    line.now = 120'000'000;                          // the ramp has started over
    EXPECT_GT(value(line.ask("*0B2")), 99.8);
    line.send("*0C3\r");
    EXPECT_NEAR(value(line.ask("*0B2")), 23.0, 0.1); // peak reset: from 123 s on
    EXPECT_EQ(line.ask("*0B4"), "");                 // that is the counter's command

    Line counterLine;
    MeterConfig c;
    c.family = 3;
    c.signal.value = 1234;
    counterLine.bus.addMeter(c);
    EXPECT_EQ(counterLine.ask("*0B4"), "+0001234\r");
    EXPECT_EQ(counterLine.ask("*0B2"), "");
}

TEST(MeterReadings, ResetsAreActedOnWithoutAnAnswer) {
    Line line;
    auto& m = line.bus.addMeter(dpm());
    for (const char* c : {"*0C0", "*0C1", "*0C2", "*0C3", "*0C4"})
        EXPECT_EQ(line.ask(c), "");
    for (int r : m.resets)
        EXPECT_EQ(r, 1);
}

TEST(MeterContinuous, StartsAndStopsWithTheChosenEndCharacters) {
    struct Case {
        bool custom;
        std::uint8_t tstop, tstart;
        std::string frame;
    } cases[] = {
        {false, 0x03, 0x0A, "+00012.3\r"},
        {true, 0x03, 0x0A, "\n+00012.3\x03"},
        {true, 0x00, ';', ";+00012.3"},
        {true, 0x00, 0x00, "+00012.3\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        Line line;
        MeterConfig cfg = dpm();
        cfg.customEndChars = c.custom;
        cfg.tstop = c.tstop;
        cfg.tstart = c.tstart;
        line.bus.addMeter(cfg);
        EXPECT_EQ(line.ask("*0A0").size() % c.frame.size(), 0u);
        std::string got = line.listen(1000);
        // Ten readings a second, all alike and whole.
        ASSERT_EQ(got.size(), 10 * c.frame.size());
        for (size_t i = 0; i < got.size(); i += c.frame.size())
            EXPECT_EQ(got.substr(i, c.frame.size()), c.frame);
        line.send("*0A1\r");
        line.listen(50); // the reading under way when A1 arrives is finished
        EXPECT_EQ(line.listen(2000), "");
    }
}

// Width 0: no leading zeros, so a reading is as long as its value needs.
TEST(MeterContinuous, UnpaddedReadingsChangeLengthWithTheValue) {
    for (const auto& [value, frame] : std::vector<std::pair<double, std::string>>{
             {9.9, "+9.9\r"}, {10.0, "+10.0\r"}, {-0.25, "-0.3\r"}, {12345.6, "+12345.6\r"}}) {
        SCOPED_TRACE(frame);
        Line line;
        MeterConfig cfg = dpm();
        cfg.width = 0;
        cfg.signal.value = value;
        line.bus.addMeter(cfg);
        line.ask("*0A0");
        const std::string got = line.listen(1000);
        ASSERT_EQ(got.size(), 10 * frame.size());
        EXPECT_EQ(got.substr(0, frame.size()), frame);
    }
}

TEST(MeterContinuous, ASlowLineSendsReadingsBackToBack) {
    Line line;
    line.baud = 300;
    MeterConfig cfg = dpm();
    cfg.baud = 300;
    line.bus.addMeter(cfg);
    line.send("*0A0\r");
    line.listen(200); // the command itself takes 167 ms at 300 baud
    const std::string got = line.listen(3000);
    // 9 bytes take 300 ms: ten readings in three seconds, not thirty.
    EXPECT_GE(got.size(), 9u * 9);
    EXPECT_LE(got.size(), 10u * 9 + 9);
}

TEST(MeterContinuous, WakeUpLineStopsTheOutputAndIsNotAnswered) {
    Line line;
    line.bus.addMeter(dpm(7));
    line.ask("*7A0");
    line.send(std::string(15, '*') + "7A1\r");
    line.listen(50);
    EXPECT_EQ(line.listen(2000), "");
    EXPECT_EQ(line.bus.commands().back().text, std::string(15, '*') + "7A1");
}

TEST(MeterTiming, ReplyFollowsTheCommandAtTheCharacterTime) {
    Line line;
    line.bus.addMeter(dpm());
    line.send("*0B1\r"); // five bytes: the carriage return has arrived at 5208 us
    const std::int64_t crUs = 5 * 10'000'000 / 9600;
    auto first = line.bus.nextToHostUs(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, crUs + 20'000 + 1041);
    EXPECT_EQ(line.bus.toHost(*first - 1), "");
    EXPECT_EQ(line.bus.toHost(*first), "+");
    auto second = line.bus.nextToHostUs(*first);
    ASSERT_TRUE(second);
    EXPECT_NEAR(double(*second - *first), 1041.7, 0.5); // ten bits at 9600 baud
}

TEST(MeterBus, HalfDuplexLineCarriesTheProgramsOwnTransmission) {
    Line half(BusMode::Rs485Half);
    half.bus.addMeter(dpm());
    EXPECT_EQ(half.ask("*0B1"), "*0B1\r+00012.3\r");

    Line full(BusMode::Rs485Full);
    full.bus.addMeter(dpm());
    EXPECT_EQ(full.ask("*0B1"), "+00012.3\r");
}

TEST(MeterBus, OnlyTheAddressedMeterAnswers) {
    Line line(BusMode::Rs485Full);
    MeterConfig a = dpm(3);
    a.signal.value = 3.0;
    MeterConfig b = dpm(4);
    b.signal.value = 4.0;
    auto& ma = line.bus.addMeter(a);
    auto& mb = line.bus.addMeter(b);
    int heardByB = 0;
    mb.onEvent = [&](std::int64_t, const std::string& kind, const std::string&) {
        if (kind == "command") ++heardByB;
    };
    EXPECT_EQ(line.ask("*3B1"), "+00003.0\r");
    EXPECT_EQ(heardByB, 0);
    EXPECT_EQ(line.ask("*4B1"), "+00004.0\r");
    EXPECT_EQ(heardByB, 1);
    EXPECT_EQ(line.ask("*5B1"), "");
    (void)ma;
}

TEST(MeterFaults, EachFaultShowsOnTheLine) {
    struct Case {
        const char* name;
        void (*set)(sim::Faults&);
        std::string reply; // what the three seconds after X16D hold
    } cases[] = {
        {"none", [](sim::Faults&) {}, "4001\r"},
        {"silent", [](sim::Faults& f) { f.silent = true; }, ""},
        {"no carriage return", [](sim::Faults& f) { f.noCarriageReturn = true; }, "4001"},
        {"echo", [](sim::Faults& f) { f.echo = true; }, "*0X16D\r"},
        {"baud mismatch", [](sim::Faults& f) { f.baudMismatch = true; }, ""},
        {"slow pieces", [](sim::Faults& f) { f.slowPieceChars = 2; }, "4001\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line;
        auto& m = line.bus.addMeter(dpm());
        c.set(m.faults);
        line.send("*0X16D\r");
        EXPECT_EQ(line.listen(5000), c.reply);
    }
}

TEST(MeterFaults, GarbageHoldsNulAndHighBytesInOneLine) {
    Line line;
    MeterConfig cfg = dpm();
    cfg.faults.garbage = true;
    line.bus.addMeter(cfg);
    const std::string reply = line.ask("*0X16D");
    ASSERT_EQ(reply.size(), 5u);
    EXPECT_EQ(reply.back(), '\r');
    EXPECT_EQ(reply.find('\r'), 4u);
    EXPECT_NE(reply.find('\0'), std::string::npos);
    EXPECT_TRUE(std::any_of(reply.begin(), reply.end(),
                            [](char c) { return static_cast<unsigned char>(c) >= 128; }));
}

TEST(MeterFaults, SlowPiecesArriveWithGaps) {
    Line line;
    MeterConfig cfg = dpm();
    cfg.faults.slowPieceChars = 2;
    cfg.faults.slowGapMs = 1500;
    line.bus.addMeter(cfg);
    line.send("*0X16D\r");
    EXPECT_EQ(line.listen(100), "40");
    EXPECT_EQ(line.listen(1400), "");
    EXPECT_EQ(line.listen(200), "01");
    EXPECT_EQ(line.listen(1500), "\r");
}

TEST(MeterFaults, BaudMismatchGarblesTheMetersOwnOutput) {
    Line line;
    auto& m = line.bus.addMeter(dpm());
    line.ask("*0A0");
    m.faults.baudMismatch = true; // from now on its bytes come at another rate
    const std::string got = line.listen(1000);
    EXPECT_FALSE(got.empty());
    EXPECT_EQ(got.find("+00012.3"), std::string::npos);
}

TEST(MeterFaults, SilencedOutputResumesOnTimeNotWithABacklog) {
    Line line;
    auto& m = line.bus.addMeter(dpm());
    line.ask("*0A0");
    m.faults.silent = true;
    EXPECT_EQ(line.listen(5000), "");
    m.faults.silent = false;
    EXPECT_EQ(line.listen(1000).size(), 10u * 9);
}

TEST(MeterFaults, DroppingOffTheBusMidRun) {
    Line line;
    MeterConfig cfg = dpm();
    cfg.faults.dropAfterCommands = 2;
    auto& m = line.bus.addMeter(cfg);
    EXPECT_EQ(line.ask("*0B1"), "+00012.3\r");
    line.ask("*0A0"); // second command: output runs ...
    EXPECT_FALSE(line.listen(500).empty());
    EXPECT_EQ(line.ask("*0A1"), ""); // ... and the third finds the meter gone
    EXPECT_TRUE(m.gone());
    EXPECT_EQ(line.ask("*0B1"), "");

    Line timed;
    MeterConfig t = dpm();
    t.faults.dropAtUs = 2'000'000;
    timed.bus.addMeter(t);
    timed.send("*0A0\r");
    EXPECT_FALSE(timed.listen(1900).empty());
    timed.listen(200);
    EXPECT_EQ(timed.listen(1000), ""); // gone at 2 s
}

TEST(MeterFaults, JunkLeadsEachReplyButNeverEndsIt) {
    Line line;
    MeterConfig cfg = dpm();
    cfg.faults.junkBefore = 5;
    line.bus.addMeter(cfg);
    for (const char* question : {"*0X16D", "*0J132", "*0B1"}) {
        SCOPED_TRACE(question);
        const std::string reply = line.ask(question);
        ASSERT_GE(reply.size(), 6u);
        EXPECT_EQ(reply.find('\r'), reply.size() - 1) << "only the reply's own end";
        EXPECT_EQ(line.bus.commands().back().text, question);
    }
    EXPECT_EQ(line.ask("*0X16D").substr(5), "4001\r");
    EXPECT_EQ(line.ask("*0C3"), "") << "what gets no answer gets no junk either";
}

TEST(MeterFaults, NoiseComesAtItsIntervalWithoutEndCharacters) {
    for (const bool customEnd : {false, true}) {
        SCOPED_TRACE(customEnd ? "custom end characters" : "carriage return");
        Line line;
        MeterConfig cfg = dpm();
        cfg.faults.silent = true; // nobody answers; the line still brings noise
        cfg.faults.noiseEveryMs = 50;
        cfg.faults.noiseBytes = 3;
        cfg.customEndChars = customEnd;
        cfg.tstop = 0x03;
        auto& m = line.bus.addMeter(cfg);
        if (customEnd) m.setEndChars(true, 0x03, 0x0A);
        EXPECT_EQ(line.listen(10), "");
        std::string all;
        for (int i = 0; i < 40; ++i) {
            const std::string piece = line.listen(50);
            EXPECT_EQ(piece.size(), 3u) << "at " << line.now / 1000 << " ms";
            all += piece;
        }
        EXPECT_EQ(all.find('\r'), std::string::npos);
        if (customEnd) {
            EXPECT_EQ(all.find('\x03'), std::string::npos);
        }
        // It comes whether or not anyone asks, and a question changes nothing.
        line.send("*0X16D\r");
        EXPECT_EQ(line.listen(1000).size(), 20u * 3);
    }

    // An hour nobody listened to brings at most ten seconds of it.
    Line idle;
    MeterConfig cfg = dpm();
    cfg.faults.noiseEveryMs = 50;
    idle.bus.addMeter(cfg);
    EXPECT_EQ(idle.listen(3'600'000).size(), 200u * 3);
}

TEST(MeterFaults, AdapterVanishingCutsTheLineBothWays) {
    Line line;
    line.bus.addMeter(dpm());
    line.bus.setAdapterGoneAtUs(5'000'000);
    EXPECT_EQ(line.ask("*0X16D"), "4001\r");
    line.send("*0A0\r");
    EXPECT_FALSE(line.listen(1500).empty());
    EXPECT_FALSE(line.bus.adapterGone(line.now));
    line.listen(1000);
    EXPECT_TRUE(line.bus.adapterGone(line.now));
    EXPECT_EQ(line.listen(1000), "");
    EXPECT_FALSE(line.bus.nextToHostUs(line.now).has_value());
    const size_t heard = line.bus.commands().size();
    line.send("*0B1\r");
    line.listen(100);
    EXPECT_EQ(line.bus.commands().size(), heard) << "nothing reaches the meters either";
}

TEST(MeterDisplay, MaskedRemoteDisplayPicksItsCharacters) {
    Line line;
    MeterConfig cfg;
    cfg.family = 3;
    cfg.address = 1;
    cfg.displayMode = 0xC;
    auto& m = line.bus.addMeter(cfg);
    line.send("#123456.789abc$xyz"); // raw, no carriage return
    line.listen(100);
    EXPECT_EQ(m.remoteText(), "456.789");
    line.listen(100);
    line.send("*1L+123.456\r");
    line.listen(100);
    EXPECT_EQ(m.remoteText(), "+123.456");
    EXPECT_EQ(line.bus.commands().size(), 2u);
    EXPECT_FALSE(line.bus.commands()[0].terminated);
    EXPECT_EQ(line.bus.commands()[0].text, "#123456.789abc$xyz");
}

} // namespace
