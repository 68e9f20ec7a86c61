/*
 * Tests for OpenAndIdentify and the address helpers beside it. OpenAndIdentify opens the
 * configured port at a rate from BaudList, sends the wake-up line, asks J132 for the address, then
 * X16D for version and family, and for counters also G12D for the option byte; it fills `s.meter`
 * and `s.link` from the answers. The Identify fixture answers through a scripted `peer.answer`
 * that maps each line heard to a reply, and IdentifySim puts simulated meters behind the fake port
 * on fake time. Both fixtures record in `windows`, in order, which meter-type hooks identification
 * called.
 */
#include "link/Identify.h"
#include "link/Transport.h"

#include "FakeSession.h"
#include "ScriptPeer.h"
#include "SimMeterPeer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace meterlink;
using namespace session;

namespace {

using Lines = std::vector<std::string>;

// Scripted fixture: with `peer.answer` unset the peer stays silent, which the "silent" failure
// case relies on. Port 2 with BaudIdx 5 opens as "9600,n,8,1".
class Identify : public ::testing::Test {
  protected:
    FakeSession fs;
    Session& s = fs.s;
    // Members initialise in declaration order, so `fs` must stay above `s` and `peer`, which refer
    // into it.
    ScriptPeer peer{fs.port};
    std::vector<std::string> windows; // meter-type windows shown, in order

    void SetUp() override {
        s.settings.ComPort = 2;
        s.settings.BaudIdx = 5;
        // The hooks record a name instead of showing a window, so the tests can check which
        // windows came and in what order.
        s.chooseMeterTypeModal = [this] { windows.push_back("modal"); };
        s.offerMeterType = [this] { windows.push_back("offer"); };
    }
};

// Against the simulated meter, on fake time.
class IdentifySim : public ::testing::Test {
  protected:
    FakeSession fs;
    Session& s = fs.s;
    SimMeterPeer peer;
    std::vector<std::string> windows;

    void SetUp() override {
        // The peer must be attached before any test opens the port, or the first lines would go
        // nowhere.
        fs.port.setPeer(&peer);
        s.settings.ComPort = 2;
        s.settings.BaudIdx = 5;
        s.chooseMeterTypeModal = [this] { windows.push_back("modal"); };
        s.offerMeterType = [this] { windows.push_back("offer"); };
    }
    // The default rate is 9600 to match BaudIdx 5; a test that changes `baud` gets a meter that
    // cannot hear the port.
    sim::MeterConfig meter(int family, int address, int version = -1) {
        sim::MeterConfig cfg;
        cfg.family = family;
        cfg.address = address;
        cfg.version = version;
        cfg.baud = 9600;
        return cfg;
    }
};

// Without MultiDrop the wake-up line and J132 go to address "0" whatever MeterAddr held. The
// answer then gives 12, which is sent as "C" from X16D onwards. Family 1 is a DPM, so only the
// offer window comes.
TEST_F(IdentifySim, SingleMeterAtAddress12) {
    s.meter.MeterAddr = "7"; // left from before: a single meter is asked at "0"
    peer.addMeter(meter(1, 12, 0x40));

    OpenAndIdentify(s);

    EXPECT_FALSE(s.meter.PortFail);
    EXPECT_FALSE(s.link.CommFail);
    EXPECT_EQ(peer.commandTexts(), (Lines{"***************0A1", "*0J132", "*CX16D"}));
    ASSERT_EQ(fs.port.opens.size(), 1u);
    EXPECT_EQ(fs.port.opens[0], std::make_pair(2, std::string("9600,n,8,1")));
    EXPECT_TRUE(fs.port.dtr());
    EXPECT_EQ(s.meter.MeterAddr, "C");
    EXPECT_EQ(s.meter.MeterAddrShown, "C");
    EXPECT_EQ(s.meter.MeterAddrNum, 12);
    EXPECT_EQ(s.meter.MeterVersion, 0x40);
    EXPECT_EQ(s.meter.family(), Family::Dpm);
    EXPECT_EQ(s.meter.MeterTypeName, " DPM");
    EXPECT_EQ(windows, (Lines{"offer"}));
    // The wake-up line is followed by half a second of quiet.
    EXPECT_GE(fs.port.writes[1].atUs - fs.port.writes[0].atUs, 500'000);
}

// The port opens (no PortFail), but a meter at 19200 never answers a 9600 line, so CommFail is set
// and no window is shown.
TEST_F(IdentifySim, MeterAtAnotherRateIsNotFound) {
    sim::MeterConfig cfg = meter(1, 12);
    cfg.baud = 19200;
    peer.addMeter(cfg);
    OpenAndIdentify(s);
    EXPECT_FALSE(s.meter.PortFail);
    EXPECT_TRUE(s.link.CommFail);
    EXPECT_EQ(windows, Lines{});
}

// On a bus every command goes to the typed address: 20 becomes "K" and is shown as "4." (20 - 16 =
// 4, marked by the dot). The meter at 3 is not addressed and stays quiet.
TEST_F(IdentifySim, MultiDropAsksTheTypedAddress) {
    s.meter.MultiDrop = true;
    SetAddressFromText(s, "20");
    peer.addMeter(meter(2, 20));
    peer.addMeter(meter(1, 3)); // another meter on the bus keeps quiet
    OpenAndIdentify(s);
    EXPECT_FALSE(s.link.CommFail);
    EXPECT_EQ(peer.commandTexts(), (Lines{"***************KA1", "*KJ132", "*KX16D"}));
    EXPECT_EQ(s.meter.MeterAddrShown, "4.");
    EXPECT_EQ(s.meter.MeterTypeName, " Weight Meter");
}

TEST_F(IdentifySim, CounterTransmitterReadsItsOptionsBeforeTheFamilyIsReduced) {
    // Old counter firmware ends its replies without a carriage return; they
    // are taken because the settings file said counter, and the option byte
    // is read while the family is still the transmitter's 7.
    sim::MeterConfig cfg = meter(7, 5, 0x10);
    cfg.vfCurve = true;
    peer.addMeter(cfg);
    // Setting the family first is what lets the replies without a carriage return be taken.
    s.meter.setFamily(Family::Counter);
    std::int16_t typeWhileAsking = -1;
    // Runs each time the pump yields. Once G12D is the last command heard, it samples MeterType,
    // which shows the family was still 7 while the option byte was read.
    fs.pump.onYield = [&] {
        const auto& heard = peer.commands();
        if (!heard.empty() && heard.back().text == "*5G12D") typeWhileAsking = s.meter.MeterType;
    };

    OpenAndIdentify(s);

    EXPECT_FALSE(s.link.CommFail);
    EXPECT_EQ(peer.commandTexts(), (Lines{"***************0A1", "*0J132", "*5X16D", "*5G12D"}));
    EXPECT_EQ(typeWhileAsking, 7);
    EXPECT_EQ(s.meter.family(), Family::Counter);
    EXPECT_EQ(s.meter.MeterTypeName, " Counter Transmitter");
    EXPECT_EQ(s.meter.MeterVersion, 0x10);
    EXPECT_TRUE(s.meter.HasVFCurve);
    // The counter gets a second and a half before its option byte is asked.
    EXPECT_GE(fs.port.writes[3].atUs - fs.port.writes[2].atUs, 1'500'000);
}

// The option byte clears HasVFCurve even though it was set before identification.
TEST_F(IdentifySim, CounterWithoutVfCurve) {
    sim::MeterConfig cfg = meter(3, 0);
    cfg.vfCurve = false;
    peer.addMeter(cfg);
    s.meter.HasVFCurve = true;
    OpenAndIdentify(s);
    EXPECT_FALSE(s.meter.HasVFCurve);
    EXPECT_EQ(s.meter.MeterTypeName, " Counter");
}

// Family code 0 calls the modal first and then still offers. The modal's choice stands, and
// MeterTypeName is not rewritten for code 0.
TEST_F(IdentifySim, FamilyZeroAsksTheOperatorThenOffersAgain) {
    s.meter.MeterTypeName = "DPM"; // from the settings file; code 0 leaves it
    peer.addMeter(meter(0, 0));
    s.chooseMeterTypeModal = [this] {
        windows.push_back("modal");
        s.meter.setFamily(Family::WeightMeter);
    };
    OpenAndIdentify(s);
    EXPECT_EQ(windows, (Lines{"modal", "offer"}));
    EXPECT_EQ(s.meter.family(), Family::WeightMeter);
    EXPECT_EQ(s.meter.MeterTypeName, "DPM");
    EXPECT_FALSE(s.link.CommFail);

    // Closed without a choice: the family stays 0 and the offer still comes.
    windows.clear();
    s.chooseMeterTypeModal = [this] { windows.push_back("modal"); };
    OpenAndIdentify(s);
    EXPECT_EQ(windows, (Lines{"modal", "offer"}));
    EXPECT_EQ(s.meter.family(), Family::Unknown);

    // Without the application's hooks identification still completes.
    s.chooseMeterTypeModal = nullptr;
    s.offerMeterType = nullptr;
    OpenAndIdentify(s);
    EXPECT_FALSE(s.link.CommFail);
}

// Replies the simulated meter does not give: scripted.
TEST_F(Identify, ThreeCharacterAddressAnswerIsCutToTwo) {
    // Only the first two characters of "8Cx" are used: 0x8C is 140 = 128 + 12, and AND 31 leaves
    // 12, sent as "C".
    peer.answer = ScriptPeer::meter("8Cx", 'C', "2102");
    OpenAndIdentify(s);
    EXPECT_FALSE(s.link.CommFail);
    EXPECT_EQ(s.meter.MeterAddrNum, 12); // 8C hex AND 31
    EXPECT_EQ(s.meter.MeterAddr, "C");
    EXPECT_EQ(peer.lines().back(), "*CX16D");
}

TEST_F(Identify, EmptyAddressAnswerKeepsTheAddress) {
    // A bare carriage return to J132 keeps the old address, so X16D still goes to *0.
    peer.answer = [](const std::string& line) -> std::optional<std::string> {
        if (line == "*0J132") return "\r";
        if (line == "*0X16D") return "2101\r";
        return std::nullopt;
    };
    OpenAndIdentify(s);
    EXPECT_FALSE(s.link.CommFail);
    EXPECT_EQ(s.meter.MeterAddr, "0");
}

// In these cases the odd option bytes (0x81 and 0xAF, in either case) give a V/F curve, and 0x80,
// 0xB0 and silence do not.
TEST_F(Identify, VfCurveByTheCounterOptionByte) {
    struct Case {
        std::optional<std::string> g12d; // nothing: no answer
        bool expect;
    } cases[] = {{"80", false}, {"81", true}, {"AF", true},
                 {"B0", false}, {"af", true}, {std::nullopt, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.g12d.value_or("silent"));
        // Starting from the opposite value proves that each case writes the flag.
        s.meter.HasVFCurve = !c.expect;
        // Captures `c` by reference. This holds only because the answer is used within this
        // iteration's OpenAndIdentify.
        peer.answer = [&](const std::string& line) -> std::optional<std::string> {
            if (line == "*0J132") return "00\r";
            if (line == "*0X16D") return "5003\r";
            if (line == "*0G12D" && c.g12d) return *c.g12d + "\r";
            return std::nullopt;
        };
        OpenAndIdentify(s);
        EXPECT_EQ(s.meter.HasVFCurve, c.expect);
        EXPECT_FALSE(s.link.CommFail) << "a failed option read does not fail identification";
        EXPECT_EQ(s.meter.MeterTypeName, " Counter");
    }
}

// The X16D answer picks the family. Transmitter and HH codes keep the base type number with their
// own name, unknown codes keep their number, bit 5 (custom end characters) is ignored, and only
// four digits are read.
TEST_F(Identify, FamilyTable) {
    struct Case {
        const char* x16d;
        int type;
        const char* name;
    } cases[] = {
        {"2001", 1, " DPM"},
        {"2002", 2, " Weight Meter"},
        {"2004", 4, " Meter Type Unknown"},
        {"2005", 1, " DPM Transmitter"},
        {"2006", 2, " Weight Meter Transmitter"},
        {"2008", 1, " Zeblin HH"},
        {"2009", 9, " Meter Type Unknown"},
        {"201F", 31, " Meter Type Unknown"},
        {"2021", 1, " DPM"}, // custom end characters (bit 5) are no other family
        {"2026", 2, " Weight Meter Transmitter"},
        {"20011234", 1, " DPM"}, // a longer answer is cut to four digits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x16d);
        peer.answer = ScriptPeer::meter("00", '0', c.x16d);
        OpenAndIdentify(s);
        EXPECT_FALSE(s.link.CommFail);
        EXPECT_EQ(s.meter.MeterType, c.type);
        EXPECT_EQ(s.meter.MeterTypeName, c.name);
    }
}

// Each case shows in `heard` where identification stopped. No answer or an echo to J132 stops
// before X16D. A failure changes no family, shows no window and leaves the port open.
TEST_F(Identify, Failures) {
    struct Case {
        const char* what;
        std::function<std::optional<std::string>(const std::string&)> answer;
        Lines heard;
    } cases[] = {
        {"silent", nullptr, {"***************0A1", "*0J132"}},
        {"address echoed",
         [](const std::string& l) -> std::optional<std::string> { return l + "\r"; },
         {"***************0A1", "*0J132"}},
        {"short version answer",
         ScriptPeer::meter("00", '0', "210"),
         {"***************0A1", "*0J132", "*0X16D"}},
        // Our own question heard back is no answer, and no meter-type window
        // is shown for it.
        {"version echoed",
         [](const std::string& l) -> std::optional<std::string> {
             // J132 gets a proper answer and X16D is only echoed, so failure comes at the second
             // step.
             return l == "*0J132" ? std::optional<std::string>("00\r") : std::optional(l + "\r");
         },
         {"***************0A1", "*0J132", "*0X16D"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is shared by every case, so the heard lines and windows are cleared each
        // time round.
        peer.heard.clear();
        windows.clear();
        s.meter.setFamily(Family::Dpm);
        peer.answer = c.answer;
        OpenAndIdentify(s);
        EXPECT_FALSE(s.meter.PortFail);
        EXPECT_TRUE(s.link.CommFail);
        EXPECT_EQ(peer.lines(), c.heard);
        EXPECT_TRUE(windows.empty());
        EXPECT_EQ(s.meter.family(), Family::Dpm);
        EXPECT_TRUE(fs.port.isOpen()) << "a failed identification leaves the port open";
    }
}

// Port 2 is made missing. PortFail is set, nothing is written, the port stays closed and the link
// is not left busy.
TEST_F(Identify, PortThatCannotBeOpenedSendsNothing) {
    fs.port.missingPorts = {2};
    OpenAndIdentify(s);
    EXPECT_TRUE(s.meter.PortFail);
    EXPECT_TRUE(fs.port.writes.empty());
    EXPECT_FALSE(fs.port.isOpen());
    EXPECT_FALSE(linkIsBusy(s));
}

// CharTime is 10000 / rate rounded half to even: 300 gives 33.3, so 33, and 19200 gives 0.52, so
// 1. Each index also opens with BaudList's own text.
TEST_F(Identify, CharTimeByRate) {
    const int expect[7] = {33, 17, 8, 4, 2, 1, 1}; // 600 baud: 16.67 gives 17
    for (int i = 0; i < 7; ++i) {
        s.settings.BaudIdx = std::int16_t(i);
        OpenAndIdentify(s);
        EXPECT_EQ(s.link.CharTime, expect[i]) << s.settings.BaudList[size_t(i)];
        EXPECT_EQ(fs.port.opens.back().second, s.settings.BaudList[size_t(i)] + ",n,8,1");
    }
    EXPECT_EQ(CharTimeFor(20000), 0); // 0.5 rounds to even
    EXPECT_EQ(CharTimeFor(4000), 2);  // 2.5 rounds to even
}

// An index past the end of the list is reset to 5 and the port opens at 9600.
TEST_F(Identify, OutOfRangeRateOpensAt9600) {
    s.settings.BaudIdx = 7;
    OpenAndIdentify(s);
    EXPECT_EQ(s.settings.BaudIdx, 5);
    EXPECT_EQ(fs.port.opens.back().second, "9600,n,8,1");
}

// The address the window checks is the address used: a blank typed after
// the digits must not leave a last-two-characters reading of "0 " (address
// 0, which every meter on a bus answers) or "2 ".
TEST(SetAddressFromText, TypedTextsGiveTheAddressOrAreRefused) {
    // Accepted are 1 to 31 as one or two decimal digits, with blanks around them or a leading
    // zero. Refused are 0, 32 and up, three digits, signs, decimals, inner blanks and empty text.
    struct Case {
        const char* typed;
        const char* command; // null: refused, the address stays as it was
        const char* shown;
        int number;
    } cases[] = {
        {"1", "1", "1", 1},           {"12", "C", "C", 12},         {"16", "G", "0.", 16},
        {"20", "K", "4.", 20},        {"31", "V", "F.", 31},        {" 5", "5", "5", 5},
        {"10 ", "A", "A", 10},        {"12 ", "C", "C", 12},        {" 7 ", "7", "7", 7},
        {"05", "5", "5", 5},          {"120", nullptr, nullptr, 0}, {"0", nullptr, nullptr, 0},
        {"32", nullptr, nullptr, 0},  {"5.5", nullptr, nullptr, 0}, {"1e1", nullptr, nullptr, 0},
        {"1 2", nullptr, nullptr, 0}, {"", nullptr, nullptr, 0},    {"-1", nullptr, nullptr, 0},
        {"10x", nullptr, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.typed + "\"");
        // A fresh session for each case, preset to 9, shows that a refused text leaves all three
        // address fields as they were.
        FakeSession fs;
        fs.s.meter.MeterAddr = "9";
        fs.s.meter.MeterAddrShown = "9";
        fs.s.meter.MeterAddrNum = 9;
        EXPECT_EQ(SetAddressFromText(fs.s, c.typed), c.command != nullptr);
        EXPECT_EQ(typedAddress(c.typed), c.command ? c.number : 0);
        EXPECT_EQ(fs.s.meter.MeterAddr, c.command ? c.command : "9");
        EXPECT_EQ(fs.s.meter.MeterAddrShown, c.command ? c.shown : "9");
        EXPECT_EQ(fs.s.meter.MeterAddrNum, c.command ? c.number : 9);
    }
}

// An answer whose used characters are not hex digits is no answer: junk in
// J132 must never become an address (0 is answered by every meter on a
// bus), junk in X16D never a version or family.
TEST_F(Identify, JunkAnswersFailTheirStep) {
    struct Case {
        const char* what;
        std::string j132, x16d;
        Lines heard;
    } cases[] = {
        {"junk address", "\x93\x11", "2101", {"***************0A1", "*0J132"}},
        {"junk in front of the address",
         "\x9A"
         "0C",
         "2101",
         {"***************0A1", "*0J132"}},
        {"address with a non-hex digit", "0G", "2101", {"***************0A1", "*0J132"}},
        {"three characters, junk in the two used", "G0C", "2101", {"***************0A1", "*0J132"}},
        {"junk version", "0C", "2x01", {"***************0A1", "*0J132", "*CX16D"}},
        {"junk family", "0C", "21 1", {"***************0A1", "*0J132", "*CX16D"}},
        {"junk in front of the version",
         "0C",
         "\x9A"
         "2101",
         {"***************0A1", "*0J132", "*CX16D"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        peer.heard.clear();
        windows.clear();
        // MeterAddr is reset so that J132 goes to *0, and only a good "0C" answer moves X16D to
        // *C. The version cases therefore all answer J132 with "0C".
        s.meter.MeterAddr = "0";
        s.meter.setFamily(Family::WeightMeter);
        s.meter.MeterVersion = 0;
        peer.answer = [&](const std::string& line) -> std::optional<std::string> {
            if (line == "*0J132") return c.j132 + "\r";
            if (line == "*CX16D") return c.x16d + "\r";
            return std::nullopt;
        };
        OpenAndIdentify(s);
        EXPECT_TRUE(s.link.CommFail);
        EXPECT_EQ(peer.lines(), c.heard);
        EXPECT_EQ(s.meter.family(), Family::WeightMeter) << "nothing taken from the junk";
        EXPECT_EQ(s.meter.MeterVersion, 0);
        EXPECT_TRUE(windows.empty());
    }
}

// On a bus: the typed address stays, and nothing goes to address 0.
TEST_F(Identify, JunkAddressOnABusSendsNothingToAddressZero) {
    // On a half-duplex bus, junk to *KJ132 stops identification and leaves the typed address K
    // (20) in place.
    s.link.HalfDuplex = true;
    s.meter.MultiDrop = true;
    SetAddressFromText(s, "20");
    peer.answer = [](const std::string& line) -> std::optional<std::string> {
        if (line == "*KJ132") return std::string("\x93\xA5\r");
        return std::nullopt;
    };
    OpenAndIdentify(s);
    EXPECT_TRUE(s.link.CommFail);
    EXPECT_EQ(peer.lines(), (Lines{"***************KA1", "*KJ132"}));
    EXPECT_EQ(s.meter.MeterAddr, "K");
    EXPECT_EQ(s.meter.MeterAddrNum, 20);
}

TEST_F(Identify, JunkOptionByteMeansNoVfCurve) {
    // Non-hex digits, a leading junk byte or a leading blank all read as no V/F curve. G12D stays
    // the last line sent.
    for (const char* g12d : {"8Z", "G1",
                             "\x9A"
                             "81",
                             " 81"}) {
        SCOPED_TRACE(g12d);
        s.meter.HasVFCurve = true;
        peer.answer = ScriptPeer::meter("00", '0', "5003", g12d);
        OpenAndIdentify(s);
        EXPECT_FALSE(s.link.CommFail) << "the option byte never fails identification";
        EXPECT_FALSE(s.meter.HasVFCurve);
        EXPECT_EQ(peer.lines().back(), "*0G12D");
    }
}

TEST(TypedAddress, OnlyOneOrTwoDigits) {
    // "032" is refused for its three characters, and "+5" for its sign, even though both hold
    // numbers.
    const std::pair<const char*, int> cases[] = {
        {"1", 1},   {"31", 31}, {"05", 5},  {" 7 ", 7}, {"0", 0},  {"32", 0},
        {"5.5", 0}, {"1e1", 0}, {"032", 0}, {"", 0},    {"  ", 0}, {"-1", 0},
        {"+5", 0},  {"1 2", 0}, {"A", 0},   {"12x", 0},
    };
    for (const auto& [text, n] : cases)
        EXPECT_EQ(typedAddress(text), n) << '"' << text << '"';
}

// CloseLink spends at least 0.2 s of fake time before the port is closed.
TEST_F(Identify, CloseLinkPausesThenCloses) {
    ASSERT_TRUE(fs.port.open(2, "9600,n,8,1"));
    const auto start = fs.clock.nowUs();
    CloseLink(s);
    EXPECT_FALSE(fs.port.isOpen());
    EXPECT_GE(fs.clock.nowUs() - start, 200'000);
    CloseLink(s); // a closed port is no fault
    EXPECT_FALSE(fs.port.isOpen());
}

} // namespace
