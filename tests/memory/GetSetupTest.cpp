#include "MemoryWindowFixture.h"

#include "link/Identify.h"
#include "link/Transport.h"
#include "memory/GetSetup.h"
#include "memory/SetupImage.h"
#include "memory/ui/GetSetupWindow.h"

#include <map>

using namespace memory;
using namespace meterlink;
using namespace session;

namespace {

// Records what Get Setup shows, step by step.
class RecordingView : public GetSetupView {
  public:
    struct Status {
        std::string caption;
        std::uint32_t colour;
    };
    std::vector<Status> statuses;
    std::vector<bool> busy;
    std::vector<Milestone> milestones;

    void showStatus(const std::string& caption, std::uint32_t colour) override {
        statuses.push_back({caption, colour});
    }
    void setBusy(bool on) override { busy.push_back(on); }
    void reached(Milestone m) override { milestones.push_back(m); }
};

class GetSetupTest : public MemoryLineTest {
  protected:
    RecordingView view;
    bool result = false;

    void run() {
        result = getSetup(f.s, view);
        f.port.readAll(); // lets the meter finish what it heard last
    }
    // When the program wrote the n-th command.
    std::int64_t writtenAtUs(size_t n) const { return f.port.writes.at(n).atUs; }

    const RecordingView::Status& last() const { return view.statuses.back(); }
    void expectFailure() {
        EXPECT_FALSE(result);
        ASSERT_FALSE(view.statuses.empty());
        EXPECT_EQ(last().caption, kGetSetupFailure);
        EXPECT_EQ(last().colour, 0xFF0000u);
        EXPECT_TRUE(view.milestones.empty());
        EXPECT_EQ(view.busy, (std::vector<bool>{true, false}));
        EXPECT_EQ(f.s.link.busy, 0);
    }
    // The write commands that went out, in order.
    std::vector<std::string> writesSent() const {
        std::vector<std::string> w;
        for (const std::string& line : written())
            if (line.size() > 2 && line[2] == 'W') w.push_back(line.substr(2));
        return w;
    }
};

TEST_F(GetSetupTest, ReadsTheImageProbesTheConfigurationAndEnablesTheMenus) {
    sim::Meter& meter = connect(1);
    const std::uint16_t storedConfig = meter.nv[0x15];
    const std::string stored = hex4(storedConfig);
    run();

    const std::vector<std::string> expected = {
        "XU1D", "X26D", "G130", "W1151" + stored.substr(1), "G1DE", "W115" + stored, "X115"};
    EXPECT_EQ(heard(), expected);
    EXPECT_EQ(meter.nv[0x15], storedConfig);
    EXPECT_TRUE(f.s.link.pendingUndo.empty()) << "the word is shown to be back";

    // The pauses between the commands: 1 s after each setup read, 0.3 s after
    // each RAM read, 1 s after each write.
    for (auto [from, to, atLeastUs] : {std::tuple{0, 1, 1'000'000},
                                       {1, 2, 1'000'000},
                                       {2, 3, 300'000},
                                       {3, 4, 1'000'000},
                                       {4, 5, 300'000},
                                       {5, 6, 1'000'000}})
        EXPECT_GE(writtenAtUs(size_t(to)) - writtenAtUs(size_t(from)), atLeastUs)
            << from << "->" << to;

    const std::string& image = f.s.memory.SetupImage;
    ASSERT_EQ(image.size(), 128u);
    EXPECT_EQ(image.substr(0, 4), hex4(meter.nv[0x1D]));
    EXPECT_EQ(image.substr(116, 4), hex4(meter.nv[0x00]));
    EXPECT_EQ(image.substr(120, 4), hex4(meter.nv[0x6D]));
    EXPECT_EQ(image.substr(48, 2), hex2of(meter.ram[0x30])); // the working option byte
    EXPECT_NE(image.substr(48, 2), hex2of(meter.nv[0x11] >> 8)) << "the sim's fitted bits";
    EXPECT_EQ(f.s.meter.MeterVersion, GetBits(image, 7, 0, 121));
    EXPECT_EQ(f.s.meter.MeterVersion, meter.version());

    EXPECT_TRUE(result);
    ASSERT_EQ(view.statuses.size(), 2u);
    EXPECT_EQ(view.statuses[0].caption, "Getting data from the  DPM");
    EXPECT_EQ(view.statuses[0].colour, 0x00FF00u);
    EXPECT_EQ(last().caption, kGetSetupSuccess);
    EXPECT_EQ(last().colour, 0x00FF00u);
    EXPECT_EQ(view.milestones, std::vector<Milestone>{Milestone::SetupRead});
    EXPECT_FALSE(f.s.memory.RamHeld);
    EXPECT_EQ(view.busy, (std::vector<bool>{true, false}));
    EXPECT_EQ(f.s.link.busy, 0);
}

TEST_F(GetSetupTest, KeepsTheFamilyAndTheMeterTypeByteAsRead) {
    sim::Meter& meter = connect(3);
    run();
    EXPECT_EQ(f.s.meter.family(), Family::Counter);
    EXPECT_EQ(f.s.memory.SetupImage.substr(122, 2), hex2of(meter.nv[0x6D]));
    EXPECT_EQ(GetBits(f.s.memory.SetupImage, 7, 0, 123), 3);
    EXPECT_EQ(view.statuses.front().caption, "Getting data from the  Counter");
    EXPECT_EQ(last().caption, kGetSetupSuccess);
}

TEST_F(GetSetupTest, NoAnswerToTheFirstReadKeepsThePreviousImage) {
    sim::Meter& meter = connect(1);
    meter.faults.silent = true;
    f.s.memory.SetupImage = "previous";
    f.s.meter.MeterVersion = 7;
    run();
    EXPECT_EQ(heard(), std::vector<std::string>{"XU1D"});
    EXPECT_EQ(f.s.memory.SetupImage, "previous");
    EXPECT_EQ(f.s.meter.MeterVersion, 7);
    expectFailure();
}

TEST_F(GetSetupTest, NoAnswerToTheSecondReadLeavesTheFirstAnswerOnly) {
    sim::Meter& meter = connect(2);
    meter.faults.dropAfterCommands = 1;
    f.s.meter.MeterVersion = 7;
    run();
    EXPECT_EQ(heard(), (std::vector<std::string>{"XU1D", "X26D"}));
    EXPECT_EQ(f.s.memory.SetupImage.size(), 120u);
    EXPECT_EQ(GetBits(f.s.memory.SetupImage, 7, 0, 121), 0);
    EXPECT_EQ(f.s.meter.MeterVersion, 7);
    EXPECT_EQ(view.statuses.front().caption, "Getting data from the  Weight Meter");
    expectFailure();
}

// Any failed receive ends Get Setup as failed, the RAM read's too: and it
// comes before the probe, so nothing is written into a meter that stopped
// answering.
TEST_F(GetSetupTest, NoAnswerToTheRamReadFailsBeforeAnyWrite) {
    sim::Meter& meter = connect(1);
    line.lose = {"*0G130"};
    run();
    EXPECT_EQ(heard(), (std::vector<std::string>{"XU1D", "X26D"}));
    EXPECT_TRUE(writesSent().empty());
    EXPECT_EQ(f.s.memory.SetupImage.substr(48, 2), hex2of(meter.nv[0x11] >> 8));
    expectFailure();
}

// The meter leaves the bus after the probe word (before G1DE, or right
// after answering it): the stored word still goes out, but the meter never
// hears it. Reading the word back tells: the run fails saying the meter may
// hold a changed configuration word, and the write back stays owed to the
// link's close. A G1DE that goes unanswered by a meter still there fails
// the ordinary way once the word is shown to be back.
struct ReadBackCase {
    const char* name;
    int dropAfter; // commands the meter hears before it leaves the bus
    bool loseG1DE;
    bool g1deAnswered;
    bool wordBack;
};

class GetSetupReadBack : public GetSetupTest, public ::testing::WithParamInterface<ReadBackCase> {};

TEST_P(GetSetupReadBack, TheConfigurationWordIsReadBackAfterItsRestore) {
    const ReadBackCase& c = GetParam();
    sim::Meter& meter = connect(1);
    const std::uint16_t storedConfig = meter.nv[0x15];
    const std::string stored = hex4(storedConfig);
    meter.faults.dropAfterCommands = c.dropAfter;
    if (c.loseG1DE) line.lose = {"*0G1DE"};
    run();
    EXPECT_FALSE(result);
    EXPECT_EQ(written(),
              (std::vector<std::string>{"*0XU1D", "*0X26D", "*0G130", "*0W1151" + stored.substr(1),
                                        "*0G1DE", "*0W115" + stored, "*0X115"}));
    // The restore waits as long as it would after an answer: the 0.3 s
    // pause after G1DE, after its answer or, when none comes, after the
    // whole reply time-out of 2 s.
    EXPECT_GE(writtenAtUs(5) - writtenAtUs(4), (c.g1deAnswered ? 0 : 2'000'000) + 300'000);
    EXPECT_EQ(meter.nv[0x15] == storedConfig, c.wordBack);
    EXPECT_EQ(last().caption, c.wordBack ? kGetSetupFailure : kGetSetupConfigUnsure);
    EXPECT_EQ(last().colour, 0xFF0000u);
    EXPECT_TRUE(view.milestones.empty());
    EXPECT_EQ(f.s.link.pendingUndo.empty(), c.wordBack) << "the write back stays owed";
}

INSTANTIATE_TEST_SUITE_P(
    MeterLeaves, GetSetupReadBack,
    ::testing::Values(ReadBackCase{"GoneBeforeG1DE", 4, false, false, false},
                      ReadBackCase{"GoneRightAfterAnsweringG1DE", 5, false, true, false},
                      ReadBackCase{"G1DELostMeterStillThere", -1, true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A short first answer of hex digits is taken as it comes, but it holds no
// whole configuration word, so nothing is written to the meter.
TEST_F(GetSetupTest, ShortAnswerWritesNoConfigurationWord) {
    sim::Meter& meter = connect(1);
    const std::uint16_t storedConfig = meter.nv[0x15];
    line.lose = {"*0XU1D"};
    // The meter answers the first read with part of a word.
    f.port.deliverAtMs(30, "0123\r");
    run();
    EXPECT_EQ(f.s.memory.SetupImage.substr(0, 4), "0123");
    EXPECT_TRUE(writesSent().empty());
    EXPECT_EQ(meter.nv[0x15], storedConfig);
    EXPECT_EQ(last().caption, kGetSetupSuccess);
}

// Junk on the line never becomes a configuration word. Each case spoils one
// answer; the words written are only the probe and the restore of the word
// the meter really holds, and only when the first answer was whole.
struct JunkCase {
    const char* name;
    const char* command; // whose answer is spoilt
    const char* junk;    // put in front of the answer ...
    bool instead;        // ... or sent instead of it
    bool fails;          // Get Setup reports failure
    size_t writes;       // W commands that go out (0 or 2)
};

class GetSetupJunk : public GetSetupTest, public ::testing::WithParamInterface<JunkCase> {};

TEST_P(GetSetupJunk, NoWordFromJunk) {
    const JunkCase& c = GetParam();
    sim::Meter& meter = connect(1);
    const std::uint16_t storedConfig = meter.nv[0x15];
    const std::string stored = hex4(storedConfig);
    if (c.instead)
        junk.instead[c.command] = c.junk;
    else
        junk.before[c.command] = c.junk;
    run();

    const std::vector<std::string> w = writesSent();
    ASSERT_EQ(w.size(), c.writes);
    if (c.writes == 2) {
        EXPECT_EQ(w[0], "W1151" + stored.substr(1));
        EXPECT_EQ(w[1], "W115" + stored);
    }
    EXPECT_EQ(meter.nv[0x15], storedConfig);
    if (c.fails) {
        expectFailure();
    } else {
        EXPECT_TRUE(result);
        EXPECT_EQ(last().caption, kGetSetupSuccess);
    }
}

// One hex digit lost from the first answer (119 digits).
const std::string kShifted = std::string(119, '2');

INSTANTIATE_TEST_SUITE_P(
    EachAnswer, GetSetupJunk,
    ::testing::Values(JunkCase{"JunkBeforeXU1D", "*0XU1D", "\x85~\x01", false, true, 0},
                      JunkCase{"JunkInsteadOfXU1D", "*0XU1D", "\x80\xFFZ?", true, true, 0},
                      JunkCase{"ShiftedXU1D", "*0XU1D", kShifted.c_str(), true, false, 0},
                      JunkCase{"JunkBeforeX26D", "*0X26D", "\x92", false, true, 0},
                      JunkCase{"JunkBeforeG130", "*0G130", "q", false, true, 0},
                      JunkCase{"HalfByteForG130", "*0G130", "3", true, true, 0},
                      JunkCase{"JunkBeforeG1DE", "*0G1DE", "\xFE", false, true, 2},
                      JunkCase{"JunkInsteadOfG1DE", "*0G1DE", "\x81\xC3", true, true, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A meter that puts junk in front of every answer, as a bad cable does.
TEST_F(GetSetupTest, JunkBeforeEveryAnswerWritesNothing) {
    sim::Meter& meter = connect(1);
    const std::uint16_t storedConfig = meter.nv[0x15];
    meter.faults.junkBefore = 4;
    f.s.memory.SetupImage = "previous";
    run();
    EXPECT_EQ(heard(), std::vector<std::string>{"XU1D"});
    EXPECT_TRUE(writesSent().empty());
    EXPECT_EQ(meter.nv[0x15], storedConfig);
    EXPECT_EQ(f.s.memory.SetupImage, "previous");
    expectFailure();
}

// The adapter pulled out mid-run: Get Setup ends there, with nothing more
// on the wire.
TEST_F(GetSetupTest, ALostPortEndsItAtOnce) {
    for (std::int64_t pullUs : {1'500'000, 2'500'000, 3'000'000, 3'200'000}) {
        FakeSession session;
        SimMeterPeer meterPeer;
        sim::MeterConfig cfg;
        meterPeer.addMeter(cfg);
        session.port.open(1, "9600,n,8,1");
        session.port.setPeer(&meterPeer);
        session.s.meter.MeterTypeName = " DPM";
        session.clock.schedule(pullUs, [&] { session.port.pullOut(); });
        RecordingView v;
        EXPECT_FALSE(getSetup(session.s, v)) << pullUs;
        // Once the probe word has gone out, the operator is told the meter
        // may keep it.
        bool probed = false;
        for (const auto& w : session.port.writes)
            probed = probed || w.bytes.find("W1151") != std::string::npos;
        EXPECT_EQ(probed, pullUs >= 3'000'000) << pullUs;
        EXPECT_EQ(v.statuses.back().caption, probed ? kGetSetupConfigUnsure : kGetSetupFailure)
            << pullUs;
        EXPECT_LE(session.clock.nowUs(), pullUs + 10'000) << "ends at once";
        for (const auto& w : session.port.writes)
            EXPECT_LT(w.atUs, pullUs);
    }
}

// The program ending mid-run: nothing more is asked or written.
TEST_F(GetSetupTest, EndingTheProgramEndsIt) {
    connect(1);
    f.clock.schedule(500'000, [this] { f.s.link.ending = true; }); // in the pause after XU1D
    run();
    EXPECT_EQ(heard(), std::vector<std::string>{"XU1D"});
    EXPECT_LE(f.clock.nowUs(), 510'000);
    expectFailure();
}

// The program ending between the probe write and its restore: Get Setup
// stops at once, and closing the link puts the stored word back, so the
// meter never keeps the probe word. Ending before the probe owes nothing.
TEST_F(GetSetupTest, EndingAfterTheProbeStillRestoresTheWordWhenTheLinkCloses) {
    sim::Meter& meter = connect(1);
    const std::uint16_t storedConfig = meter.nv[0x15];
    const std::string stored = hex4(storedConfig);
    line.lose = {"*0G1DE"}; // keeps the meter quiet while the program ends
    f.clock.schedule(3'800'000, [this] { endLink(f.s); }); // waiting for G1DE's answer
    run();
    expectFailure();
    EXPECT_EQ(heard().back(), "W1151" + stored.substr(1));
    EXPECT_NE(meter.nv[0x15], storedConfig) << "the probe word is in force";
    CloseLink(f.s);
    f.clock.advanceMs(20); // the line carries the last command out
    f.port.readAll();
    EXPECT_EQ(heard().back(), "W115" + stored);
    EXPECT_EQ(meter.nv[0x15], storedConfig);
    EXPECT_TRUE(f.s.link.pendingUndo.empty());

    FakeSession early;
    early.s.link.ending = true;
    RecordingView v;
    getSetup(early.s, v);
    CloseLink(early.s);
    EXPECT_TRUE(early.port.writes.empty());
}

// On the main menu window: the status label, the hourglass and what it reached.
class GetSetupWindowTest : public MemoryWindowTest {};

TEST_F(GetSetupWindowTest, ShowsOnTheStatusLabel) {
    connect(1);
    std::vector<Milestone> reached;
    std::vector<std::string> captions;
    bool hourglassSeen = false;
    f.pump.onYield = [&] {
        const std::string c = lblGPText->text().toStdString();
        if (captions.empty() || captions.back() != c) captions.push_back(c);
        hourglassSeen |= menuWindow->cursor().shape() == Qt::WaitCursor;
    };
    GetSetupOnWindow view(lblGPText, menuWindow, [&](Milestone m) { reached.push_back(m); });
    getSetup(f.s, view);
    f.pump.onYield = nullptr;

    EXPECT_EQ(captions.front(), "Getting data from the  DPM");
    EXPECT_EQ(lblGPText->text().toStdString(), kGetSetupSuccess);
    EXPECT_FALSE(lblGPText->isHidden());
    EXPECT_EQ(labelColour(), 0x00FF00u);
    EXPECT_TRUE(hourglassSeen);
    EXPECT_NE(menuWindow->cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(reached, std::vector<Milestone>{Milestone::SetupRead});
}

TEST_F(GetSetupWindowTest, FailureTurnsTheLabelRed) {
    sim::Meter& meter = connect(1);
    meter.faults.silent = true;
    GetSetupOnWindow view(lblGPText, menuWindow, nullptr);
    getSetup(f.s, view);
    EXPECT_EQ(lblGPText->text().toStdString(), kGetSetupFailure);
    EXPECT_EQ(labelColour(), 0xFF0000u);
    EXPECT_NE(menuWindow->cursor().shape(), Qt::WaitCursor);
}

} // namespace
