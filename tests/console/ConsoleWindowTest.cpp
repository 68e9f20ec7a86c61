// The console on the real main menu window, on fake time, against the
// simulated meter (or a scripted line) with scripted boxes.

#include "app/ui/MainMenuWindow.h"
#include "app/ui/MenuFeatures.h"
#include "console/ui/ConsoleWidgets.h"
#include "link/Protocol.h"
#include "memory/ui/MemoryTableWindow.h"

#include "Hex.h"
#include "MainMenuFixture.h"
#include "ScriptPeer.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace app;
using namespace console;
using namespace memory;
using namespace meterlink;
using namespace session;

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF, kGreen = 0x00FF00, kRed = 0xFF0000;

std::uint32_t background(const QWidget* w) {
    return w->palette().color(QPalette::Window).rgb() & 0xFFFFFF;
}

class ConsoleWindow : public ::testing::Test, protected MainMenuFixture {
  protected:
    ConsoleWindow() : MainMenuFixture(Wiring::WindowAlone) {}

    FakeClock& clock = fs.clock;
    FakeEventPump& pump = fs.pump;
    FakeSerialPort& port = fs.port;
    FakeDialogs& dialogs = fs.dialogs;
    FakePrinter& printer = fs.printer;
    MainMenuWindow* const w = &menu;
    ConsoleWidgets* console = nullptr;
    // How many writes had gone out on the port as each message box came up.
    std::vector<size_t> writesBefore;

    // Colour changes of the two indicators, with their times.
    struct Step {
        std::int64_t atMs;
        std::uint32_t send, receive;
    };
    std::vector<Step> steps;

    void SetUp() override {
        dialogs.onMessage = [this] { writesBefore.push_back(port.writes.size()); };
        connectConsole(menu, s, printer);
        console = w->findChild<ConsoleWidgets*>("console");
        ASSERT_NE(console, nullptr);
        pump.onYield = [this] { noteIndicators(); };
    }

    void noteIndicators() {
        const std::uint32_t send = background(w->lblSendC()), rcv = background(w->lblRcvC());
        if (steps.empty() || steps.back().send != send || steps.back().receive != rcv)
            steps.push_back({clock.nowUs() / 1000, send, rcv});
    }

    // Types a line into the command box and presses Enter.
    void type(const std::string& line) {
        w->txtCommand()->setText(QString::fromLatin1(line.c_str()));
        QTest::keyClick(w->txtCommand(), Qt::Key_Return);
    }
    std::string written() const {
        std::string all;
        for (const auto& wr : port.writes)
            all += wr.bytes;
        return all;
    }
    MemoryTableWindow* grid() const { return console->grid(); }
    std::string cell(int column, int row) const { return grid()->cells().at(column, row); }
    std::string valueAt(int column, int row) const { return cell(column, row).substr(13); }
    std::string value() const { return w->txtValue()->text().toStdString(); }
    std::string valueCaption() const { return w->lblValue()->text().toStdString(); }
};

// ------------------------------------------------------------ the typed line

TEST_F(ConsoleWindow, BarAloneIsSentAndNothingElseHappens) {
    connect(1);
    type("  |  ");
    EXPECT_EQ(written(), "|\r");
    EXPECT_EQ(background(w->lblSendC()), kGreen); // until the next key
    EXPECT_LT(clock.nowUs(), 100'000);            // no answer read, no pause
    EXPECT_TRUE(dialogs.shown.empty());
    QTest::keyClick(w->txtCommand(), Qt::Key_A);
    EXPECT_EQ(background(w->lblSendC()), kWhite);
}

TEST_F(ConsoleWindow, AnsweredReadingShowsForASecondThenTheIndicatorsGoWhite) {
    sim::Meter& m = connect(1);
    w->lblValue()->setText("Communications failure.");
    type("*0B1");
    EXPECT_EQ(heard(), (std::vector<std::string>{"*0B1"}));
    EXPECT_EQ(value(), m.readingText(m.signal.value));
    EXPECT_EQ(valueCaption(), "Value");

    // Send green from Enter; one second after the answer the send indicator
    // turns white and the receive indicator green; a second later white; the
    // procedure ends a second after that.
    ASSERT_GE(steps.size(), 3u);
    const std::int64_t sentMs = steps[0].atMs; // the answer follows within ms
    EXPECT_EQ(steps[0].send, kGreen);
    EXPECT_EQ(steps[0].receive, kWhite);
    EXPECT_EQ(steps[1].send, kWhite);
    EXPECT_EQ(steps[1].receive, kGreen);
    EXPECT_NEAR(steps[1].atMs - sentMs, 1000, 50);
    EXPECT_EQ(steps[2].receive, kWhite);
    EXPECT_EQ(steps[2].atMs - steps[1].atMs, 1000);
    EXPECT_NEAR(clock.nowUs() / 1000 - steps[2].atMs, 1000, 5);
    EXPECT_EQ(background(w->lblSendC()), kWhite);
    EXPECT_EQ(s.memory.NameOffset, 0);
}

TEST_F(ConsoleWindow, UnansweredReadingSaysCommunicationsFailure) {
    sim::Meter& m = connect(1);
    m.faults.silent = true;
    w->txtValue()->setText("old");
    type("*0B1");
    EXPECT_EQ(value(), "");
    EXPECT_EQ(valueCaption(), "Communications failure.");
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps[1].send, kWhite);
    EXPECT_EQ(steps[1].receive, kRed);
    EXPECT_NEAR(steps[1].atMs, 3000, 50); // two-second time-out, one-second pause
    EXPECT_EQ(steps[2].receive, kWhite);
    EXPECT_EQ(background(w->lblRcvC()), kWhite);

    // The next line in normal mode puts the title back.
    m.faults.silent = false;
    type("*0B1");
    EXPECT_EQ(valueCaption(), "Value");
}

TEST_F(ConsoleWindow, LowerCaseAndMissingLettersAreSentThenRefused) {
    connect(1);
    struct Case {
        const char* line;
        const char* box;
    } cases[] = {
        {"*0b1", "Command letters must be caps"},
        {"*0{1", "Command letters must be caps"},
        {"*0", "No Command present"},
        {"", "No Command present"},
        {"*0 B1", "No Command present"},
    };
    for (const Case& c : cases) {
        port.writes.clear();
        dialogs.shown.clear();
        writesBefore.clear();
        const std::int64_t start = clock.nowUs();
        type(c.line);
        EXPECT_EQ(written(), std::string(c.line) + "\r") << c.line;
        ASSERT_EQ(dialogs.shown.size(), 1u) << c.line;
        EXPECT_EQ(dialogs.shown[0].text, c.box);
        EXPECT_EQ(dialogs.shown[0].title, "Error");
        EXPECT_EQ(writesBefore[0], 1u) << "the line goes out before the box";
        // No answer is read: one pause, then the send indicator is white.
        EXPECT_NEAR(clock.nowUs() - start, 1'000'000, 10'000) << c.line;
        EXPECT_EQ(background(w->lblSendC()), kWhite);
    }
}

TEST_F(ConsoleWindow, EnterDuringACommandsPausesIsIgnored) {
    connect(1);
    bool pressed = false;
    pump.onYield = [&] {
        if (!pressed && clock.nowUs() > 500'000) {
            pressed = true;
            w->txtCommand()->setText("*0B2");
            QTest::keyClick(w->txtCommand(), Qt::Key_Return);
            QTest::keyClick(w->txtCommand(), Qt::Key_X); // edits the line only
        }
    };
    type("*0B1");
    EXPECT_TRUE(pressed);
    EXPECT_EQ(heard(), (std::vector<std::string>{"*0B1"}));
    EXPECT_FALSE(value().empty());
}

// ------------------------------------------------------------ X answers

TEST_F(ConsoleWindow, MappedRangeOnADpmShowsTheNamedTable) {
    sim::Meter& m = connect(1);
    m.nv[0x2F] = 0x1234;
    m.nv[0x2E] = 0xABCD;
    type("*0X22F");
    // The map builder asks for the input board first.
    EXPECT_EQ(heard(), (std::vector<std::string>{"*0X22F", "*0X110"}));
    ASSERT_NE(grid(), nullptr);
    EXPECT_TRUE(grid()->isVisible());
    EXPECT_EQ(cell(0, 0).substr(0, 12), "01L SETPT1  ");
    EXPECT_EQ(cell(2, 17).substr(0, 13), "2FL CALBRID  ");
    EXPECT_EQ(valueAt(2, 17).substr(0, 2), "34");
    EXPECT_EQ(valueAt(2, 18).substr(0, 2), "12"); // 2FH
    EXPECT_EQ(valueAt(2, 15).substr(0, 2), "CD"); // 2EL
    EXPECT_EQ(valueAt(2, 16).substr(0, 2), "AB"); // 2EH
    EXPECT_EQ(valueAt(0, 0), "     ");            // only the range read gets values
    EXPECT_EQ(grid()->cells().fixedRows, 3);
}

TEST_F(ConsoleWindow, UnmappedRangeOnADpmGivesTheHighLowListing) {
    sim::Meter& m = connect(1);
    m.nv[0x38] = 0x1234;
    m.nv[0x37] = 0x5678;
    type("*0X238");
    EXPECT_EQ(heard(), (std::vector<std::string>{"*0X238"}));
    EXPECT_EQ(cell(0, 0), "37L  78");
    EXPECT_EQ(cell(0, 1), "37H  56");
    EXPECT_EQ(cell(0, 2), "38L  34");
    EXPECT_EQ(cell(0, 3), "38H  12");
    EXPECT_EQ(grid()->cells().fixedRows, 0);
}

TEST_F(ConsoleWindow, VersionWordOfAWeightMeterUsesNameOffsetFortyThenZero) {
    sim::Meter& m = connect(2);
    type("*0X26D");
    const unsigned word = m.nv[0x6D];
    EXPECT_EQ(cell(3, 19).substr(0, 12), "6DL MTYPE   ");
    EXPECT_EQ(valueAt(3, 19).substr(0, 2), hex2(word));      // family code
    EXPECT_EQ(valueAt(3, 20).substr(0, 2), hex2(word >> 8)); // version
    EXPECT_EQ(valueAt(3, 17).substr(0, 2), hex2(m.nv[0x6C]));
    EXPECT_EQ(cell(2, 2).substr(0, 12), "17L SP1DIFF ");
    EXPECT_EQ(s.memory.NameOffset, 0);
}

TEST_F(ConsoleWindow, CounterAnalogCalibrationGivesTheNoticeAndNoTable) {
    connect(3);
    type("*0X43F");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "The Analog Output Calibration resides in \n"
                                     "3F to 3C of the Analog Output EEPROM.\n"
                                     "To get that data use BF to BC (Counter Only).");
    EXPECT_EQ(dialogs.shown[0].title, " ");
    ASSERT_NE(grid(), nullptr);
    EXPECT_TRUE(grid()->isVisible());
    for (int row = 0; row < CellTable::kRows; ++row)
        for (int column = 0; column < CellTable::kColumns; ++column)
            EXPECT_EQ(cell(column, row), "");
    EXPECT_EQ(background(w->lblSendC()), kGreen); // ends at once, no pause
    EXPECT_EQ(heard(), (std::vector<std::string>{"*0X43F"}));
}

TEST_F(ConsoleWindow, EmptyCountListsNothing) {
    connect(1);
    type("*0X02F");
    // Counts as mapped: the DPM map is named, but no location has a value.
    EXPECT_EQ(cell(2, 17).substr(0, 12), "2FL CALBRID ");
    EXPECT_EQ(valueAt(2, 17), "     ");
}

TEST_F(ConsoleWindow, LongListingsListWhatFitsAndSayHowManyWereLeftOut) {
    // A scripted line: 42 words from 6D down to 44 (count 'a').
    port.open(1, "9600,n,8,1");
    s.meter.setFamily(Family::Dpm);
    std::string answer;
    for (int a = 0x6D; a >= 0x44; --a)
        answer += hex4(unsigned(a));
    port.deliverAtMs(30, answer + "\r");
    type("*0Xa6D");
    EXPECT_EQ(cell(0, 0), "44L  44");
    EXPECT_EQ(cell(3, 23), "67H  00");
    EXPECT_EQ(valueCaption(), "6 not listed");
    // The next line puts the title back.
    type("*0C1");
    EXPECT_EQ(valueCaption(), "Value");
}

TEST_F(ConsoleWindow, FailedTableReadShowsNoTable) {
    sim::Meter& m = connect(1);
    m.faults.silent = true;
    type("*0X22F");
    EXPECT_EQ(grid(), nullptr);
    EXPECT_EQ(valueCaption(), "Communications failure.");
    EXPECT_EQ(background(w->lblRcvC()), kRed); // stays red until the next answer
}

// A reply that is not hex digits (noise, two meters at once) still fills the
// table as it came, but the table says so; the next good read clears it.
TEST_F(ConsoleWindow, GarbledTableReplyIsNotedBesideTheTable) {
    sim::Meter& m = connect(1);
    struct Case {
        const char* line;
        bool garbled;
        const char* note;
    } cases[] = {
        {"*0X22F", true, "Garbled reply: *0X22F"},
        {"*0G180", true, "Garbled reply: *0G180"},
        {"*0R180", true, "Garbled reply: *0R180"},
        {"*0X22F", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        m.faults.garbage = c.garbled;
        type(c.line);
        ASSERT_NE(grid(), nullptr);
        EXPECT_EQ(grid()->lblNote->text().toStdString(), c.note);
    }
}

// ------------------------------------------------------------ G and R answers

TEST_F(ConsoleWindow, RamReadOnPageTwo) {
    sim::Meter& m = connect(3);
    type("*0GW9F");
    EXPECT_EQ(s.memory.RamPage, 2);
    EXPECT_EQ(s.memory.RamSpan, 1);
    EXPECT_EQ(s.memory.TblLow, 0x80);
    EXPECT_EQ(grid()->windowTitle(), " Counter RAM");
    EXPECT_EQ(cell(0, 0).substr(0, 12), "80 CTR01    ");
    EXPECT_EQ(valueAt(0, 0).substr(0, 2), hex2(m.ram[0x80]));
    EXPECT_FALSE(grid()->cmdNext->isVisible());
}

TEST_F(ConsoleWindow, RamReadAcrossBothPagesHoldsEachPart) {
    sim::Meter& m = connect(3);
    type("*0GA84");
    auto& mem = s.memory;
    EXPECT_EQ(mem.RamSpan, 2);
    EXPECT_EQ(mem.RamPage, 1);
    std::string high, low;
    for (int a = 0x84; a >= 0x80; --a)
        high += hex2(m.ram[size_t(a)]);
    for (int a = 0x7F; a >= 0x7B; --a)
        low += hex2(m.ram[size_t(a)]);
    EXPECT_EQ(mem.RamHighData, high);
    EXPECT_EQ(mem.RamLowData, low);

    // Page 1 with 7D-7F in their cells; page 2 from the held part, no read.
    EXPECT_EQ(cell(3, 17).substr(0, 12), "7D NUMBYTN  ");
    EXPECT_EQ(valueAt(3, 17).substr(0, 2), hex2(m.ram[0x7D]));
    ASSERT_TRUE(grid()->cmdNext->isVisible());
    const size_t before = heard().size();
    QTest::mouseClick(grid()->cmdNext, Qt::LeftButton);
    EXPECT_EQ(heard().size(), before);
    EXPECT_EQ(cell(0, 4).substr(0, 12), "84 CTR05    ");
    EXPECT_EQ(valueAt(0, 4).substr(0, 2), hex2(m.ram[0x84]));
}

TEST_F(ConsoleWindow, RamByteListIsRed) {
    sim::Meter& m = connect(1);
    type("*0R19F");
    EXPECT_EQ(cell(0, 1), "9F   " + hex2(m.ram[0x9F]));
    EXPECT_EQ(grid()->Grid1->item(1, 0)->foreground().color().rgb() & 0xFFFFFF, kRed);
    // The next line turns the table's text black again.
    type("*0B1");
    EXPECT_EQ(grid()->Grid1->item(1, 0)->foreground().color().rgb() & 0xFFFFFF, 0u);
}

// ------------------------------------------------------------ remote display modes

TEST_F(ConsoleWindow, ModesZeroToBPrintTheHelpForTheMetersMode) {
    sim::Meter& m = connect(3);
    struct Case {
        int mode;
        size_t lines;
        const char* first;
    } cases[] = {
        {3, 5, "   For current display mode '3' use H, K or L Command"},
        {0xA, 2, "   3rd of 1 to 4 normal reading values."},
        {0xD, 0, nullptr},
    };
    for (const Case& c : cases) {
        m.setDisplayMode(c.mode);
        console->printHelp("left from before");
        choose("mnuMode0B");
        EXPECT_EQ(heard().back(), "*0G134");
        ASSERT_EQ(console->helpLines().size(), c.lines) << c.mode;
        if (c.first) {
            EXPECT_EQ(console->helpLines()[0], c.first);
        }
    }
    EXPECT_TRUE(dialogs.shown.empty());
}

// ------------------------------------------------------------ mode C

class ModeC : public ConsoleWindow {
  protected:
    sim::Meter* meter = nullptr;
    void SetUp() override {
        ConsoleWindow::SetUp();
        // The connected meter answers to address 5; the masked display's
        // parameters are read and written at address 1.
        connect(3, 5);
        sim::MeterConfig one;
        one.family = 3;
        one.address = 1;
        meter = &peer.addMeter(one);
        meter->nv[0x6B] = 0x0703; // Show 7, Skip 3
        meter->nv[0x6A] = 0x2423; // Stop $, Start #
    }
    using A = platform::Answer;
    std::vector<std::string> boxes() const {
        std::vector<std::string> out;
        for (const auto& b : dialogs.shown)
            out.push_back(b.text);
        return out;
    }
};

TEST_F(ModeC, ShowsChangesAndVerifiesTheParameters) {
    // 300 does not fit the record's byte: refused and asked again.
    dialogs.answers = {A::Yes, A::Ok, A::Yes, A::Ok, A::No};
    dialogs.inputs = {"", "", "300", "44", ""};
    choose("mnuModeC");

    EXPECT_EQ(heard(), (std::vector<std::string>{"*5A1", "*1X26B", "*1W26B072C2423", "*1X26B"}));
    EXPECT_EQ(meter->nv[0x6B], 0x072C);
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "Display or Change current Start, Skip, Show or Stop parameters ? ",
                           "Take the Meter out of Display Mode C and then select OK",
                           "Change parameters ? ", "Enter the START character (2-Char Hex) = ",
                           "Enter the STOP character (2-Char Hex)  = ", "Enter the SKIP number = ",
                           "The SKIP number must be a whole number from 0 to 255.",
                           "Enter the SKIP number = ", "Enter the SHOW number = ",
                           "Include non-printable characters in hex format (' XX) ?"}));
    for (const auto& b : dialogs.shown)
        EXPECT_EQ(b.title, " ");
    EXPECT_EQ(dialogs.yesNoDefaults, (std::vector<A>{A::No, A::No, A::No}))
        << "Enter on a question changes nothing";
    EXPECT_EQ(console->helpLines(),
              (std::vector<std::string>{
                  "Verified", "           (Hex/Decimal Values)", "Start = #(23/35)",
                  "Stop  =  $(24/36)", "Skip  =   44", "Show  =   7",
                  "Put Meter in Display Mode C before sending Remote Display Command",
                  "Use the hex character '20 for any required leading spaces"}));
    EXPECT_TRUE(s.link.RawSend);
    EXPECT_FALSE(s.console.HexEscapes);
    EXPECT_EQ(background(w->lblRcvC()), kWhite);
}

TEST_F(ModeC, ParametersAsReadBeforeAnyChange) {
    dialogs.answers = {A::Yes, A::Ok, A::No, A::No};
    choose("mnuModeC");
    EXPECT_EQ(heard(), (std::vector<std::string>{"*5A1", "*1X26B"}));
    EXPECT_EQ(console->helpLines(),
              (std::vector<std::string>{
                  "           (Hex/Decimal Values)", "Start = #(23/35)", "Stop  =  $(24/36)",
                  "Skip  =   3", "Show  =   7",
                  "Put Meter in Display Mode C before sending Remote Display Command",
                  "Use the hex character '20 for any required leading spaces"}));
}

TEST_F(ModeC, ReadBackInAnotherCaseDoesNotAgree) {
    dialogs.answers = {A::Yes, A::Ok, A::Yes, A::No};
    dialogs.inputs = {"2a", "", "", ""};
    choose("mnuModeC");
    EXPECT_EQ(heard().at(2), "*1W26B0703242a");
    ASSERT_GE(console->helpLines().size(), 1u);
    EXPECT_EQ(console->helpLines()[0],
              "Stored Data 0703242A does not agree with entered data 0703242a");
    EXPECT_TRUE(s.link.RawSend); // goes on to raw mode
}

TEST_F(ModeC, CancelLeavesTheConsoleInNormalModeAndAsksNothingMore) {
    s.link.RawSend = true;
    dialogs.answers = {A::Yes, A::Cancel};
    choose("mnuModeC");
    EXPECT_EQ(dialogs.shown.size(), 2u);
    EXPECT_TRUE(heard().empty());
    EXPECT_FALSE(s.link.RawSend);
}

// Each entry is taken only in its form and range; anything else is named,
// refused and asked again, and the write carries the eight digits of the
// record and nothing else.
TEST_F(ModeC, EntriesOutsideTheirFormOrRangeAreRefusedAndAskedAgain) {
    struct Case {
        int entry; // 0 START, 1 STOP, 2 SKIP, 3 SHOW
        const char* typed;
        const char* refusal;
    } cases[] = {
        {0, "ZZZ", "The START character must be two hex digits (00 to FF)."},
        {0, "2", "The START character must be two hex digits (00 to FF)."},
        {0, "0x23", "The START character must be two hex digits (00 to FF)."},
        {1, "G", "The STOP character must be two hex digits (00 to FF)."},
        {1, " 24", "The STOP character must be two hex digits (00 to FF)."},
        {2, "300", "The SKIP number must be a whole number from 0 to 255."},
        {2, "256", "The SKIP number must be a whole number from 0 to 255."},
        {2, "-1", "The SKIP number must be a whole number from 0 to 255."},
        {2, "3.5", "The SKIP number must be a whole number from 0 to 255."},
        {2, "1E10", "The SKIP number must be a whole number from 0 to 255."},
        {3, "-1", "The SHOW number must be a whole number from 0 to 255."},
        {3, "7x", "The SHOW number must be a whole number from 0 to 255."},
    };
    const char* const prompts[] = {
        "Enter the START character (2-Char Hex) = ", "Enter the STOP character (2-Char Hex)  = ",
        "Enter the SKIP number = ", "Enter the SHOW number = "};
    const char* const good[] = {"41", "5a", "255", "0"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        peer.bus().forgetCommands();
        dialogs.shown.clear();
        meter->nv[0x6B] = 0x0703;
        meter->nv[0x6A] = 0x2423;
        dialogs.answers = {A::Yes, A::Ok, A::Yes, A::Ok, A::No};
        dialogs.inputs.clear();
        for (int k = 0; k < 4; ++k) {
            if (k == c.entry) dialogs.inputs.push_back(c.typed);
            dialogs.inputs.push_back(k == c.entry ? good[k] : "");
        }
        choose("mnuModeC");

        std::vector<std::string> expected = {
            "Display or Change current Start, Skip, Show or Stop parameters ? ",
            "Take the Meter out of Display Mode C and then select OK", "Change parameters ? "};
        for (int k = 0; k < 4; ++k) {
            expected.push_back(prompts[k]);
            if (k == c.entry) {
                expected.push_back(c.refusal);
                expected.push_back(prompts[k]);
            }
        }
        expected.push_back("Include non-printable characters in hex format (' XX) ?");
        EXPECT_EQ(boxes(), expected);

        std::string record = "07032423";
        const std::string digits[] = {"41", "5a", "FF", "00"};
        const size_t at[] = {6, 4, 2, 0}; // Show, Skip, Stop, Start
        record.replace(at[c.entry], 2, digits[c.entry]);
        ASSERT_EQ(heard().size(), 4u);
        EXPECT_EQ(heard()[2], "*1W26B" + record);
        EXPECT_TRUE(s.link.RawSend);
    }
}

TEST_F(ModeC, CancelOnAnEntryKeepsTheValueReadAndGoesOn) {
    dialogs.answers = {A::Yes, A::Ok, A::Yes, A::No};
    dialogs.inputs = {std::nullopt, "", std::nullopt, "9"};
    choose("mnuModeC");
    EXPECT_EQ(heard(), (std::vector<std::string>{"*5A1", "*1X26B", "*1W26B09032423", "*1X26B"}));
    ASSERT_FALSE(console->helpLines().empty());
    EXPECT_EQ(console->helpLines()[0], "Verified");
}

TEST_F(ModeC, RawModeSendsTypedTextWithEscapesAndNoCarriageReturn) {
    // No: nothing is read or written, but raw mode follows.
    dialogs.answers = {A::No, A::Yes};
    choose("mnuModeC");
    EXPECT_TRUE(port.writes.empty());
    EXPECT_TRUE(s.link.RawSend);
    EXPECT_TRUE(s.console.HexEscapes);
    EXPECT_TRUE(w->txtCommand()->hasFocus() || !w->isVisible());

    type("'41BC");
    EXPECT_EQ(written(), "ABC");
    EXPECT_EQ(background(w->lblSendC()), kWhite);

    // Modes 0-B put the console back into normal mode.
    choose("mnuMode0B");
    EXPECT_FALSE(s.link.RawSend);
    EXPECT_FALSE(s.console.HexEscapes);
    port.writes.clear();
    type("*5C4");
    EXPECT_EQ(written(), "*5C4\r");
}

// On an RS-485 bus whose connected meter is not at address 1, the
// parameters at address 1 belong to another meter: they are neither read
// nor written, the box says which meter that is, and the display mode
// itself is still set up. Nothing reaches either meter.
TEST_F(ModeC, OnASharedBusTheParametersOfAnotherMeterAreLeftAlone) {
    s.meter.MultiDrop = true;
    dialogs.answers = {A::Yes, A::Ok, A::No};
    choose("mnuModeC");
    EXPECT_TRUE(heard().empty());
    EXPECT_TRUE(port.writes.empty());
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "Display or Change current Start, Skip, Show or Stop parameters ? ",
                           "This command always goes to address 1: on this RS-485 bus it would "
                           "reach the meter at address 1, not the connected meter at address "
                           "5.\n\nNothing was sent.",
                           "Include non-printable characters in hex format (' XX) ?"}));
    EXPECT_EQ(meter->nv[0x6B], 0x0703);
    EXPECT_EQ(meter->nv[0x6A], 0x2423);
    EXPECT_TRUE(s.link.RawSend);
}

TEST_F(ModeC, TheConnectedMetersAddressStaysForEveryLaterCommand) {
    dialogs.answers = {A::Yes, A::Ok, A::No, A::No};
    choose("mnuModeC");
    EXPECT_EQ(s.meter.MeterAddr, "5");
    choose("mnuMode0B");
    EXPECT_EQ(heard().back(), "*5G134");
}

// Mode C against a line that answers the reads of the record from a script.
class ModeCScripted : public ConsoleWindow {
  protected:
    using A = platform::Answer;
    std::unique_ptr<ScriptPeer> line;
    std::vector<std::optional<std::string>> records; // answers to *1X26B, in turn

    void SetUp() override {
        ConsoleWindow::SetUp();
        port.open(1, "9600,n,8,1");
        s.link.CharTime = 1;
        s.meter.MeterAddr = "5";
        s.meter.setFamily(Family::Counter);
        line = std::make_unique<ScriptPeer>(port);
        line->answer = [this](const std::string& l) -> std::optional<std::string> {
            if (l != "*1X26B" || records.empty()) return std::nullopt;
            const auto r = records.front();
            records.erase(records.begin());
            if (!r) return std::nullopt;
            return *r + "\r";
        };
    }
    void TearDown() override { line.reset(); }
    std::vector<std::string> boxes() const {
        std::vector<std::string> out;
        for (const auto& b : dialogs.shown)
            out.push_back(b.text);
        return out;
    }
};

// No record, or not exactly eight hex digits: nothing is shown as the
// parameters and no change is offered, so neither junk nor a part of the
// record is ever written. Silence and an answer that is no record are told
// apart.
TEST_F(ModeCScripted, FailedOrJunkReadOffersNoChange) {
    const char* const silent = "    The Meter did not answer: its parameters cannot be changed";
    const char* const junk =
        "    The Meter's answer is not a parameter record: its parameters cannot be changed";
    const struct {
        std::optional<std::string> answer;
        const char* line;
    } cases[] = {
        {std::nullopt, silent},
        {"", junk}, // an empty line is an answer too
        {"0703242", junk},
        {"070324231", junk},
        {"07O32423", junk},
        {" 7032423", junk},
        {std::string("\x93\x00\x07\x03\x24\x23\x01\xFF", 8), junk},
    };
    for (const auto& [answer, said] : cases) {
        SCOPED_TRACE(answer ? "\"" + *answer + "\"" : "silence");
        line->heard.clear();
        dialogs.shown.clear();
        records = {answer};
        // Were a change offered, these would make a write.
        dialogs.answers = {A::Yes, A::Ok, A::Yes, A::No};
        dialogs.inputs = {"", "", "3", ""};
        choose("mnuModeC");
        EXPECT_EQ(line->lines(), (std::vector<std::string>{"*5A1", "*1X26B"}));
        EXPECT_EQ(boxes(), (std::vector<std::string>{
                               "Display or Change current Start, Skip, Show or Stop parameters ? ",
                               "Take the Meter out of Display Mode C and then select OK",
                               "Include non-printable characters in hex format (' XX) ?"}));
        EXPECT_EQ(console->helpLines(),
                  (std::vector<std::string>{
                      said, "Put Meter in Display Mode C before sending Remote Display Command",
                      "Use the hex character '20 for any required leading spaces"}));
        EXPECT_TRUE(s.link.RawSend);
    }
}

// Only a read-back equal to what was written is "Verified".
TEST_F(ModeCScripted, ReadBackThatFailsIsNeverVerified) {
    struct Case {
        std::optional<std::string> readBack;
        const char* line;
    } cases[] = {
        {std::nullopt, "    The Meter did not answer: entered data 09032423 is not verified"},
        {"0903", "    The Meter's answer is not a parameter record: entered data 09032423 is not "
                 "verified"},
        {"07032423", "Stored Data 07032423 does not agree with entered data 09032423"},
        {"09032423", "Verified"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        line->heard.clear();
        records = {"07032423", c.readBack};
        dialogs.answers = {A::Yes, A::Ok, A::Yes, A::No};
        dialogs.inputs = {"", "", "", "9"};
        choose("mnuModeC");
        EXPECT_EQ(line->lines(),
                  (std::vector<std::string>{"*5A1", "*1X26B", "*1W26B09032423", "*1X26B"}));
        ASSERT_FALSE(console->helpLines().empty());
        EXPECT_EQ(console->helpLines()[0], c.line);
        const size_t verified = std::string(c.line) == "Verified" ? 1 : 0;
        EXPECT_EQ(std::count(console->helpLines().begin(), console->helpLines().end(),
                             std::string("Verified")),
                  static_cast<std::ptrdiff_t>(verified));
    }
}

// ------------------------------------------------------------ what is sent is what is seen

TEST_F(ConsoleWindow, PasteKeepsOnlyItsFirstLine) {
    connect(1);
    struct Case {
        const char* before;
        const char* pasted;
        const char* kept;
    } cases[] = {
        {"", "*0B1\n*0C0", "*0B1"},
        {"", "*0B1\r\n*0C0\r\n", "*0B1"},
        {"*0", "B1\r*0C0", "*0B1"},
        {"", "*0B1", "*0B1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted);
        port.writes.clear();
        w->txtCommand()->setText(c.before);
        w->txtCommand()->end(false);
        QApplication::clipboard()->setText(QString::fromLatin1(c.pasted));
        QTest::keyClick(w->txtCommand(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(w->txtCommand()->text(), c.kept);
        QTest::keyClick(w->txtCommand(), Qt::Key_Return);
        EXPECT_EQ(written(), std::string(c.kept) + "\r");
    }
    EXPECT_EQ(heard(), (std::vector<std::string>(4, "*0B1")));

    // The main menu's other one-line boxes keep one line too.
    for (const char* name : {"txtValue", "txtFileName"}) {
        auto* box = w->findChild<QLineEdit*>(name);
        ASSERT_NE(box, nullptr) << name;
        box->setEnabled(true);
        box->clear();
        QApplication::clipboard()->setText("first\nsecond");
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box->text(), "first") << name;
    }
}

// The meter's protocol has one byte a character: a line it cannot carry is
// refused whole, with the character named, and stays in the box.
TEST_F(ConsoleWindow, LineWithACharacterBeyondLatin1IsRefusedAndNothingSent) {
    connect(1);
    struct Case {
        const char* utf8;
        const char* message;
    } cases[] = {
        {"*0L\u20AC12.5", "Character 4 of the line (U+20AC) cannot be sent: the Meter takes only "
                          "8-bit (Latin-1) characters."},
        {" *0L12\u2212", "Character 7 of the line (U+2212) cannot be sent: the Meter takes only "
                         "8-bit (Latin-1) characters."},
        {"*0L\U0001F600x", "Character 4 of the line (U+1F600) cannot be sent: the Meter takes "
                           "only 8-bit (Latin-1) characters."},
    };
    for (bool raw : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.utf8);
            s.link.RawSend = raw;
            dialogs.shown.clear();
            const QString text = QString::fromUtf8(c.utf8);
            w->txtCommand()->setText(text);
            QTest::keyClick(w->txtCommand(), Qt::Key_Return);
            EXPECT_TRUE(port.writes.empty());
            ASSERT_EQ(dialogs.shown.size(), 1u);
            EXPECT_EQ(dialogs.shown[0].text, c.message);
            EXPECT_EQ(dialogs.shown[0].title, "Error");
            EXPECT_EQ(w->txtCommand()->text(), text);
            EXPECT_EQ(background(w->lblSendC()), kWhite);
        }
    }
    // Latin-1 goes out byte for byte.
    s.link.RawSend = false;
    w->txtCommand()->setText(QString::fromUtf8("*0L\u00B112.5"));
    QTest::keyClick(w->txtCommand(), Qt::Key_Return);
    EXPECT_EQ(written(), "*0L\xB1"
                         "12.5\r");
}

// Enter while a command holds the link sends nothing, and the value box
// says so, then and when the command is over, rather than show the running
// line's answer or failure beside the line in the box.
TEST_F(ConsoleWindow, EnterWhileACommandRunsSaysTheLineWasNotSent) {
    sim::Meter& m = connect(1);
    struct Case {
        bool silent;
        const char* pressed; // the line in the box when Enter is pressed again
    } cases[] = {
        {true, "*0C0"},
        {false, "*0B2"},
        {false, "*0B1"}, // the same line again is not sent twice either
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pressed);
        m.faults.silent = c.silent;
        peer.bus().forgetCommands();
        std::string shownAtPress;
        bool pressed = false;
        const std::int64_t start = clock.nowUs();
        pump.onYield = [&] {
            if (pressed || clock.nowUs() - start < 500'000) return;
            pressed = true;
            w->txtCommand()->setText(c.pressed);
            QTest::keyClick(w->txtCommand(), Qt::Key_Return);
            shownAtPress = value();
        };
        type("*0B1");
        ASSERT_TRUE(pressed);
        EXPECT_EQ(heard(), (std::vector<std::string>{"*0B1"}));
        EXPECT_EQ(shownAtPress, "Not sent: a command is still running");
        EXPECT_EQ(w->txtCommand()->text(), c.pressed);
        EXPECT_EQ(value(), "Not sent: a command is still running");
        EXPECT_EQ(valueCaption(), c.silent ? "Communications failure." : "Value");
        EXPECT_EQ(background(w->lblSendC()), kWhite);
    }
    pump.onYield = nullptr;

    // Enter once the command is over sends the line in the box.
    type("*0B2");
    EXPECT_EQ(heard(), (std::vector<std::string>{"*0B1", "*0B2"}));
    EXPECT_NE(value(), "Not sent: a command is still running");
}

// "|" goes out alone, in raw mode as in normal mode, but raw mode adds no
// carriage return; nothing is read and no pause follows.
TEST_F(ConsoleWindow, BarInRawModeGoesOutAsOneByte) {
    connect(1);
    for (bool escapes : {false, true}) {
        SCOPED_TRACE(escapes);
        port.writes.clear();
        s.link.RawSend = true;
        s.console.HexEscapes = escapes;
        const std::int64_t start = clock.nowUs();
        type(" | ");
        ASSERT_EQ(port.writes.size(), 1u);
        EXPECT_EQ(port.writes[0].bytes, "|");
        EXPECT_FALSE(port.rts()) << "raw sending drops RTS once the byte is out";
        EXPECT_LT(clock.nowUs() - start, 100'000);
        EXPECT_EQ(background(w->lblSendC()), kGreen);
        QTest::keyClick(w->txtCommand(), Qt::Key_A);
        EXPECT_EQ(background(w->lblSendC()), kWhite);
    }
}

TEST_F(ConsoleWindow, CustomCommandAndTheMainMenuSwitchRawSendingOff) {
    connect(1);
    s.link.RawSend = true;
    s.console.HexEscapes = true;
    console->printHelp("some help");
    choose("mnuCusCmnd");
    EXPECT_FALSE(s.link.RawSend);
    EXPECT_FALSE(s.console.HexEscapes);
    EXPECT_TRUE(console->helpLines().empty());

    s.link.RawSend = true;
    s.console.HexEscapes = true;
    w->activate();
    EXPECT_FALSE(s.link.RawSend);
    EXPECT_FALSE(s.console.HexEscapes);
}

} // namespace

namespace {

TEST_F(ConsoleWindow, MemoryMenuAndConsoleShareOneTableWindow) {
    sim::Meter& m = connect(1);
    MainMenuWindow whole(s);
    connectFeatures(whole, s, printer);
    whole.txtCommand()->setText("*0R19F");
    QTest::keyClick(whole.txtCommand(), Qt::Key_Return);
    ASSERT_EQ(whole.findChildren<MemoryTableWindow*>().size(), 1u);
    whole.action("mnuRAM")->trigger();
    const auto grids = whole.findChildren<MemoryTableWindow*>();
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_EQ(grids[0]->cells().at(1, 0).substr(0, 12), "2D INPTYPE  ");
    EXPECT_EQ(grids[0]->cells().at(1, 0).substr(13, 2), hex2(m.ram[0x2D]));
}

} // namespace
