/*
 * Drives the main menu's reading commands against the simulated meter on fake time, checking the
 * send and receive indicators, the caption, the command and value boxes, and what the meter hears.
 * The fixture builds the menu on the base fixture's session, wires the readings and plot/graph
 * handlers to it and shows it. Each test triggers menu actions by name through choose. watchAt
 * schedules a sample of the indicator colours and the caption at a chosen fake instant, so states
 * that last only while a command runs can be checked after it returns. TearDown deletes any List
 * or Display window left open before it deletes the menu.
 */
#include "app/ui/MainMenuWindow.h"
#include "app/ui/MenuFeatures.h"
#include "link/Transport.h"
#include "readings/ValueCommands.h"
#include "readings/ui/DisplayWindow.h"
#include "readings/ui/ListWindow.h"
#include "readings/ui/PictureWindow.h"

#include "ReadingWindowFixture.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace app;
using namespace meterlink;
using namespace readings;
using namespace session;

namespace {

class ReadingsMenu : public ReadingWindowTest {
  protected:
    MainMenuWindow* w = nullptr;
    // Colours as 0xRRGGBB, compared with what background() reads from the indicator labels.
    std::uint32_t white = 0xFFFFFF, green = 0x00FF00, red = 0xFF0000;

    void SetUp() override {
        ReadingWindowTest::SetUp();
        w = new MainMenuWindow(f.s);
        // A no-op, so whatever the menu calls to end the application does nothing inside the test.
        w->endApplication = [] {};
        connectReadings(*w, f.s, f.printer);
        connectPlotGraph(*w, f.s, f.printer);
        w->show();
    }
    void TearDown() override {
        // The windows are found by object name and deleted before the menu itself goes.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "frmList" || top->objectName() == "frmDisplay") delete top;
        f.s.link.ending = true; // the main menu closes the link as it goes
        delete w;
        ReadingWindowTest::TearDown();
    }
    // The command runs to its end inside trigger: fake time advances within it, so a test checks
    // the finished state as soon as choose returns.
    void choose(const char* entry) { w->action(entry)->trigger(); }
    // Only a visible top-level widget with that object name counts, so a hidden or closed window
    // gives nullptr, and so does one of another type through qobject_cast.
    template <typename T> T* window(const char* name) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == name && top->isVisible()) return qobject_cast<T*>(top);
        return nullptr;
    }
    // The indicator colours at a moment of fake time during a command.
    struct Seen {
        std::uint32_t send = 0, rcv = 0;
        QString caption;
    };
    // seenAll owns each Seen, so the returned pointer stays valid until the fixture goes; if the
    // clock never reaches atUs, the fields keep their zeros and empty caption.
    Seen* watchAt(std::int64_t atUs) {
        auto* seen = new Seen;
        seenAll.emplace_back(seen);
        f.clock.schedule(atUs, [this, seen] {
            seen->send = background(w->lblSendC());
            seen->rcv = background(w->lblRcvC());
            seen->caption = w->lblValue()->text();
        });
        return seen;
    }
    std::vector<std::unique_ptr<Seen>> seenAll;
};

// The first command answers: at 0.5 s only send is lit, at 1.5 s receive is lit, and the whole
// command takes at least 2 s. The second command gets no answer: at 3.5 s receive is red, and the
// old value stays.
TEST_F(ReadingsMenu, LatestShowsTheAnswerThenAFailureKeepsIt) {
    sim::Meter& m = connect();
    const std::int64_t t0 = f.clock.nowUs();
    Seen* during = watchAt(t0 + 500'000);
    Seen* after = watchAt(t0 + 1'500'000);
    choose("mnuLatest");
    EXPECT_GE(f.clock.nowUs() - t0, 2'000'000);
    EXPECT_EQ(during->send, green);
    EXPECT_EQ(after->send, white);
    EXPECT_EQ(after->rcv, green);
    EXPECT_EQ(w->lblValue()->text(), "Latest Value");
    EXPECT_EQ(w->txtCommand()->text(), "*0B1");
    // Four is the length of "*0B1", so the cursor is left at the end of the command text.
    EXPECT_EQ(w->txtCommand()->cursorPosition(), 4);
    EXPECT_EQ(w->txtValue()->text(), "+00012.3");
    EXPECT_EQ(background(w->lblSendC()), white);
    EXPECT_EQ(background(w->lblRcvC()), white);

    m.faults.silent = true;
    const std::int64_t t1 = f.clock.nowUs();
    Seen* failed = watchAt(t1 + 3'500'000); // two seconds' time-out, then one second
    choose("mnuLatest");
    EXPECT_EQ(failed->rcv, red);
    EXPECT_EQ(failed->caption, "Communications failure.");
    EXPECT_EQ(w->lblValue()->text(), "Communications failure.");
    EXPECT_EQ(w->txtValue()->text(), "+00012.3");
    EXPECT_EQ(background(w->lblRcvC()), white);
}

// The config's family 3 is expected to identify as a counter, so the meter must hear B4 rather
// than B2.
TEST_F(ReadingsMenu, PeakAsksACounterWithB4AndOthersWithB2) {
    using readings::valueCommand;
    using readings::ValueKind;
    EXPECT_EQ(valueCommand(ValueKind::Peak, Family::Counter), "B4");
    EXPECT_EQ(valueCommand(ValueKind::Peak, Family::Dpm), "B2");
    EXPECT_EQ(valueCommand(ValueKind::Peak, Family::WeightMeter), "B2");
    EXPECT_EQ(valueCommand(ValueKind::Latest, Family::Counter), "B1");

    sim::MeterConfig counter;
    counter.family = 3;
    connect(counter);
    choose("mnuPeak");
    EXPECT_EQ(heard(), (std::vector<std::string>{"B4"}));
    EXPECT_EQ(w->lblValue()->text(), "Peak Value");
    EXPECT_FALSE(w->txtValue()->text().isEmpty());
}

TEST_F(ReadingsMenu, ResetsSendTheirCommandAndReadNoAnswer) {
    sim::Meter& m = connect();
    const char* entries[] = {"mnuMeterReset", "mnuFunction", "mnuLatched", "mnuPeakReset",
                             "mnuRemote"};
    // Entry i must write "*0C" followed by i, take between 1 and 1.1 s, and light only send.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(entries[i]);
        const std::int64_t t0 = f.clock.nowUs();
        Seen* during = watchAt(t0 + 500'000);
        choose(entries[i]);
        const std::int64_t took = f.clock.nowUs() - t0;
        EXPECT_GE(took, 1'000'000);
        EXPECT_LT(took, 1'100'000);
        EXPECT_EQ(during->send, green);
        EXPECT_EQ(background(w->lblSendC()), white);
        EXPECT_EQ(w->txtCommand()->text(), "");
        EXPECT_EQ(f.s.link.SendStr, "*0C" + std::to_string(i));
    }
    // Lets the simulated meter act on what it has been sent, so each of the five reset counters
    // reads exactly 1.
    peer.toHost(f.clock.nowUs());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m.resets[i], 1) << i;
}

// While the List runs, the menu is hidden and neither command reaches the meter; it hears only the
// List's A0.
TEST_F(ReadingsMenu, ListReplacesTheMenuAndMenuCommandsAreRefusedMeanwhile) {
    connect();
    choose("mnuList");
    auto* list = window<ListWindow>("frmList");
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(w->isVisible());
    f.clock.advanceMs(500);
    choose("mnuLatest");
    choose("mnuMeterReset");
    EXPECT_EQ(heard(), (std::vector<std::string>{"A0"}));

    QTest::mouseClick(list->cmdEnd, Qt::LeftButton);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(written().back(), "*0A1");
    // After End the List must not be found by window() once pending events are handled; the next
    // reset then goes through.
    settle();
    EXPECT_EQ(window<ListWindow>("frmList"), nullptr);
    choose("mnuMeterReset");
    EXPECT_EQ(written().back(), "*0C0");
}

TEST_F(ReadingsMenu, TheMenusActivationClosesAnOpenListAndStopsTheOutput) {
    connect();
    choose("mnuList");
    ASSERT_NE(window<ListWindow>("frmList"), nullptr);
    f.clock.advanceMs(300);
    // Activating the menu by itself, with no End, must close the List, send *0A1 and free the
    // link.
    w->activate();
    EXPECT_EQ(window<ListWindow>("frmList"), nullptr);
    EXPECT_EQ(written().back(), "*0A1");
    EXPECT_FALSE(linkIsBusy(f.s));
}

// Plot and Graph from the main menu: the menu hides while they run, menu
// commands are refused meanwhile, and the menu's activation closes them and
// stops the output, whether it comes back by End or otherwise.
TEST_F(ReadingsMenu, PlotAndGraphReplaceTheMenuAndItsActivationClosesThem) {
    connect();
    // byEnd picks whether End is pressed before the menu is activated; both paths must end in the
    // same state.
    struct Case {
        const char* entry;
        const char* window;
        bool byEnd;
    } cases[] = {{"mnuPlot", "frmPlot", false},
                 {"mnuPlot", "frmPlot", true},
                 {"mnuGraph", "frmGRAPH", false},
                 {"mnuGraph", "frmGRAPH", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.window) + (c.byEnd ? " End" : " activation"));
        // The index into heard() at the start of this case, so only this case's commands are
        // compared at the end.
        const std::size_t before = heard().size();
        choose(c.entry);
        auto* picture = dynamic_cast<readings::PictureWindow*>(window<QWidget>(c.window));
        ASSERT_NE(picture, nullptr);
        EXPECT_FALSE(w->isVisible());
        // The output is already started (*0A0, link busy) while the scale entry is still on show.
        EXPECT_TRUE(picture->scaleEntryShown());
        EXPECT_EQ(written().back(), "*0A0");
        EXPECT_TRUE(linkIsBusy(f.s));
        f.clock.advanceMs(300);
        choose("mnuLatest");
        choose("mnuMeterReset");
        EXPECT_EQ(written().back(), "*0A0") << "refused while the window runs";

        if (c.byEnd) {
            QTest::mouseClick(picture->cmdEnd, Qt::LeftButton);
            EXPECT_TRUE(w->isVisible());
        }
        // Activation after End must still close the window and stop the output.
        w->activate();
        settle();
        EXPECT_EQ(window<QWidget>(c.window), nullptr);
        EXPECT_EQ(written().back(), "*0A1");
        EXPECT_FALSE(linkIsBusy(f.s));
        f.clock.advanceMs(200);
        peer.toHost(f.clock.nowUs()); // the meter acts on what it has heard
        // Across the case the meter must have heard exactly A0 then A1, nothing from the refused
        // commands.
        const std::vector<std::string> all = heard();
        EXPECT_EQ(std::vector<std::string>(all.begin() + long(before), all.end()),
                  (std::vector<std::string>{"A0", "A1"}));
    }
    // After all four cases a menu command is written again.
    choose("mnuMeterReset");
    EXPECT_EQ(written().back(), "*0C0") << "the link is free again";
}

TEST_F(ReadingsMenu, DisplayEndBringsTheMenuBack) {
    connect();
    choose("mnuDisplay");
    auto* display = window<DisplayWindow>("frmDisplay");
    ASSERT_NE(display, nullptr);
    EXPECT_FALSE(w->isVisible());
    f.clock.advanceMs(400);
    // The label shows the meter's reading with a leading space and its CR.
    EXPECT_EQ(display->lblDisplay->text(), " +00012.3\r");
    QTest::mouseClick(display->cmdEnd, Qt::LeftButton);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(written().back(), "*0A1");
    EXPECT_FALSE(linkIsBusy(f.s));
}

} // namespace
