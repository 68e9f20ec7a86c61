// The reading windows carry on by themselves when a lost port comes back:
// the program from its main menu, wired by the shell, against the simulated
// meter on fake time.

#include "link/Identify.h"
#include "link/TrafficLog.h"
#include "link/Transport.h"
#include "readings/ui/DisplayWindow.h"
#include "readings/ui/GraphWindow.h"
#include "readings/ui/ListWindow.h"
#include "readings/ui/PlotWindow.h"

#include "MainMenuFixture.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace readings;

namespace {

using Lines = std::vector<std::string>;

constexpr std::int64_t kMs = 1000;

// Collects a window's captions as they change.
class CaptionWatch : public QObject {
  public:
    // Parented to the watched window, so it is deleted with it; the filter is installed at once.
    explicit CaptionWatch(QWidget* w) : QObject(w) { w->installEventFilter(this); }
    std::vector<std::string> seen;

  protected:
    // Returning false leaves each event to go on to the window as usual; only title changes are
    // recorded.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::WindowTitleChange)
            seen.push_back(static_cast<QWidget*>(watched)->windowTitle().toStdString());
        return false;
    }
};

// What identification sends to a meter, on a link of its own.
Lines identificationTo(const sim::MeterConfig& cfg) {
    // A session and peer of their own holding only cfg, so the result is what identification alone
    // sends. The no-op callbacks keep any meter-type prompt from waiting.
    FakeSession fs;
    SimMeterPeer peer;
    peer.addMeter(cfg);
    fs.port.setPeer(&peer);
    fs.s.chooseMeterTypeModal = [] {};
    fs.s.offerMeterType = [] {};
    meterlink::OpenAndIdentify(fs.s);
    // The peer is a local declared after fs and is destroyed first, so it is detached from the
    // port before the return.
    fs.port.setPeer(nullptr);
    return peer.commandTexts();
}

// For example lostCaption("PLOT", 2) gives "PLOT - Link lost: reconnecting (attempt 2)...".
std::string lostCaption(const std::string& title, int attempt) {
    return title + " - Link lost: reconnecting (attempt " + std::to_string(attempt) + ")...";
}

// The program at its main menu with a DPM at address 0 on Com 2, as
// Establish leaves it.
struct Program : MainMenuFixture {
    // Becomes null if the window is deleted, so tests accept either a deleted or a hidden window.
    QPointer<QWidget> opened;
    CaptionWatch* captions = nullptr;

    // Identifies the meter on the open link so the session holds an identity for the reconnection
    // to compare against; CommFail must stay false.
    Program() {
        connect();
        s.chooseMeterTypeModal = [] {};
        s.offerMeterType = [] {};
        meterlink::OpenAndIdentify(s);
        EXPECT_FALSE(s.link.CommFail);
        menu.show();
    }
    ~Program() { fs.port.setPeer(nullptr); }

    // Opens the reading window of `entry`, its readings running.
    template <typename W> W* open(const char* entry) {
        choose(entry);
        W* w = window<W>();
        EXPECT_TRUE(w) << entry;
        if (!w) return nullptr;
        opened = w;
        captions = new CaptionWatch(w);
        if (auto* picture = dynamic_cast<PictureWindow*>(static_cast<QWidget*>(w))) {
            picture->txtMidVal->setText("12");
            picture->txtSmallVal->setText("1");
            picture
                ->findChild<QLineEdit*>(entry == std::string("mnuPlot") ? "txtHorzTime"
                                                                        : "txtVertScale")
                ->setText("10");
            picture->cmdOK->click();
        }
        fs.clock.advanceMs(1000);
        return w;
    }

    // The adapter pulled out; the port opens again `backAfterMs` later.
    void lose(int backAfterMs) {
        // Every open now fails, so each reconnection attempt fails until the scheduled call clears
        // the flag backAfterMs after the loss.
        fs.port.failAllOpens = true;
        fs.port.pullOut();
        fs.pump.schedule(backAfterMs, [this] { fs.port.failAllOpens = false; });
    }

    // from is a size taken from heard() earlier; the commands heard since then are returned.
    Lines heardSince(std::size_t from) const {
        const Lines all = heard();
        return Lines(all.begin() + std::ptrdiff_t(from), all.end());
    }
    bool lostPortBoxShown() const {
        for (const auto& box : fs.dialogs.shown)
            if (box.text.find("serial port was lost") != std::string::npos) return true;
        return false;
    }
};

// The same for every reading window: the caption counts the attempts, the
// window keeps what it shows, the meter's output starts again when it is
// back and the readings go on; the lost-port box stays away.
TEST(ReconnectingWindows, EveryReadingWindowResumesWhenTheSameMeterIsBack) {
    // Each window type has its own open and acquisition accessor, so captureless lambdas stand in
    // as plain function pointers.
    struct Case {
        const char* entry;
        std::string title;
        QWidget* (*open)(Program&);
        Acquisition& (*acquisition)(QWidget*);
    };
    const Case cases[] = {
        {"mnuList", "LIST READINGS",
         [](Program& p) -> QWidget* { return p.open<ListWindow>("mnuList"); },
         [](QWidget* w) -> Acquisition& { return static_cast<ListWindow*>(w)->acquisition(); }},
        {"mnuDisplay", "Display",
         [](Program& p) -> QWidget* { return p.open<DisplayWindow>("mnuDisplay"); },
         [](QWidget* w) -> Acquisition& { return static_cast<DisplayWindow*>(w)->acquisition(); }},
        {"mnuPlot", "PLOT", [](Program& p) -> QWidget* { return p.open<PlotWindow>("mnuPlot"); },
         [](QWidget* w) -> Acquisition& { return static_cast<PlotWindow*>(w)->acquisition(); }},
        {"mnuGraph", "GRAPH",
         [](Program& p) -> QWidget* { return p.open<GraphWindow>("mnuGraph"); },
         [](QWidget* w) -> Acquisition& { return static_cast<GraphWindow*>(w)->acquisition(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // A fresh program for each case, so no state carries from one window to the next.
        Program p;
        QWidget* w = c.open(p);
        ASSERT_TRUE(w);
        Acquisition& acq = c.acquisition(w);
        // Must be above zero: the readings were running before the loss.
        const long before = acq.readingsHanded();
        ASSERT_GT(before, 0);
        const std::size_t heardBefore = p.heard().size();

        // Attempts at 0, 0.5 s and 1.5 s; the port is back from 1.2 s.
        p.lose(1200);
        bool looked = false;
        // At 1 s, after attempt 2 has failed and before the port is back: the window stays, no
        // reading has been handed and the caption counts two attempts.
        p.fs.pump.schedule(1000, [&] {
            looked = true;
            EXPECT_TRUE(w->isVisible()) << "the window stays";
            EXPECT_EQ(acq.readingsHanded(), before);
            EXPECT_EQ(w->windowTitle().toStdString(), lostCaption(c.title, 2));
        });
        p.fs.clock.advanceMs(3000);
        EXPECT_TRUE(looked);

        // Three attempt captions, the third succeeding with the port back, then the plain title
        // restored.
        EXPECT_EQ(p.captions->seen,
                  (std::vector<std::string>{lostCaption(c.title, 1), lostCaption(c.title, 2),
                                            lostCaption(c.title, 3), c.title}));
        const Lines since = p.heardSince(heardBefore);
        ASSERT_FALSE(since.empty());
        EXPECT_EQ(since.back(), "*0A0") << "the output started again";
        // More than five readings after the return show the acquisition is running again.
        EXPECT_GT(acq.readingsHanded(), before + 5) << "readings go on";
        EXPECT_TRUE(meterlink::linkIsBusy(p.s)) << "the window still holds the link";
        EXPECT_TRUE(p.fs.dialogs.shown.empty());

        // End still goes back to the menu and stops the output after a reconnection.
        w->findChild<QPushButton*>("cmdEnd")->click();
        EXPECT_TRUE(p.menu.isVisible());
        EXPECT_EQ(p.heard().back(), "*0A1");
        EXPECT_FALSE(meterlink::linkIsBusy(p.s));
    }
}

TEST(ReconnectingWindows, TheListAppendsAfterItsOldReadingsLossAfterLossOneCaptionEach) {
    Program p;
    ListWindow* list = p.open<ListWindow>("mnuList");
    ASSERT_TRUE(list);
    const auto cell = [&](int row, int column) {
        QTableWidgetItem* item = list->Grid1->item(row, column);
        return item ? item->text().toStdString() : std::string();
    };
    // Three losses in turn; with the port back at 100 ms, each loss gives two attempt captions and
    // then the title.
    for (int loss = 1; loss <= 3; ++loss) {
        SCOPED_TRACE(loss);
        const int row = list->ListRow, column = list->ListCol;
        // A position past (0, 0) means readings were already in the grid.
        ASSERT_GT(row + column, 0);
        const std::size_t captionsBefore = p.captions->seen.size();
        p.lose(100); // back for the second attempt
        p.fs.clock.advanceMs(3000);
        EXPECT_EQ(p.captions->seen.size(), captionsBefore + 3) << "attempts 1 and 2, then back";
        // The readings before the loss are still there and the new ones
        // follow them.
        for (int r = 0; r < row; ++r)
            EXPECT_EQ(cell(r, column), "+00012.3\r") << r;
        EXPECT_EQ(cell(row, column), "+00012.3\r") << "the first new reading";
        // The fill position, counting 20 rows to a column, must be past where it stood at the
        // loss.
        EXPECT_GT(list->ListRow + 20 * list->ListCol, row + 20 * column);
    }
    EXPECT_FALSE(p.lostPortBoxShown());
    EXPECT_TRUE(p.fs.dialogs.shown.empty());
}

// The traffic record shows the loss, each attempt with its reason and its
// pause, and the return, each a line of its own among the bytes.
TEST(ReconnectingWindows, TheTrafficRecordTellsTheLossEachAttemptAndTheReturn) {
    Program p;
    // With the view open the log keeps its lines; it must exist before the List opens.
    meterlink::TrafficLog log(p.s);
    log.setViewOpen(true);
    ASSERT_TRUE(p.open<ListWindow>("mnuList"));
    p.lose(1200);
    p.fs.clock.advanceMs(3000);

    Lines events;
    bool bytesAfterReturn = false;
    for (const meterlink::TrafficLine& line : log.lines()) {
        if (line.direction == meterlink::TrafficDirection::LinkEvent)
            events.push_back(meterlink::formatTrafficLine(line, true).substr(9));
        else if (!events.empty() && events.back().find("link back") != std::string::npos)
            bytesAfterReturn = true;
    }
    // The pauses of 500 ms then 1 s match the attempt times of the first test.
    EXPECT_EQ(events,
              (Lines{"  --  link lost: The device was removed.",
                     "  --  reconnect attempt 1: Com 2 cannot be opened: Port 2 cannot be opened.; "
                     "next attempt in 500 ms",
                     "  --  reconnect attempt 2: Com 2 cannot be opened: Port 2 cannot be opened.; "
                     "next attempt in 1 s",
                     "  --  link back after 3 attempts"}));
    EXPECT_TRUE(bytesAfterReturn) << "the readings after the return follow the line";
}

TEST(ReconnectingWindows, AnotherMeterHearsOnlyIdentificationAndTheWindowGoesBackToTheMenu) {
    Program p;
    ListWindow* list = p.open<ListWindow>("mnuList");
    ASSERT_TRUE(list);
    const int filledRow = list->ListRow;

    sim::MeterConfig counter;
    counter.family = 3;
    SimMeterPeer other;
    other.addMeter(counter);
    // The port is pulled out and comes back at once with a counter at address 0 in place of the
    // DPM; opens do not fail.
    p.fs.port.pullOut();
    p.fs.port.setPeer(&other);
    p.fs.clock.advanceMs(3000);

    // The counter hears exactly what a fresh identification sends, so no start command reaches it.
    EXPECT_EQ(other.commandTexts(), identificationTo(counter));
    ASSERT_EQ(p.fs.dialogs.shown.size(), 1u);
    EXPECT_EQ(p.fs.dialogs.shown[0].text,
              "Link lost: the meter on Com 2 is now a counter at address 0, not the DPM at "
              "address 0: not resumed.");
    EXPECT_TRUE(p.menu.isVisible());
    EXPECT_TRUE(p.opened.isNull() || !p.opened->isVisible());
    EXPECT_FALSE(meterlink::linkIsBusy(p.s));
    EXPECT_GT(filledRow, 0);
    // Detached before the local peer is destroyed.
    p.fs.port.setPeer(nullptr);
}

TEST(ReconnectingWindows, EndWhileReconnectingGoesBackToTheMenuAndTriesNoMore) {
    Program p;
    ListWindow* list = p.open<ListWindow>("mnuList");
    ASSERT_TRUE(list);
    // Never cleared, so every attempt fails.
    p.fs.port.failAllOpens = true;
    p.fs.port.pullOut();
    std::size_t attemptsAtEnd = 0;
    bool backAtOnce = false;
    // End pressed in the pause after the fourth attempt (a 4 s pause).
    p.fs.pump.schedule(5000, [&] {
        attemptsAtEnd = p.captions->seen.size();
        list->cmdEnd->click();
        backAtOnce = p.menu.isVisible();
    });
    // The pause ends there and then, not when it was due (at 7.5 s).
    bool freeAtOnce = false;
    // 10 ms after End the link must already be free.
    p.fs.pump.schedule(5010, [&] { freeAtOnce = !meterlink::linkIsBusy(p.s); });
    // A minute of fake time, long enough for further attempts to show if End had not stopped them.
    p.fs.clock.advanceMs(60'000);
    EXPECT_EQ(attemptsAtEnd, 4u);
    EXPECT_EQ(p.captions->seen.size(), attemptsAtEnd) << "no attempt after End";
    EXPECT_TRUE(backAtOnce);
    EXPECT_TRUE(freeAtOnce);
    EXPECT_TRUE(p.menu.isVisible());
    EXPECT_FALSE(meterlink::linkIsBusy(p.s));
    EXPECT_TRUE(p.fs.dialogs.shown.empty());
    EXPECT_TRUE(p.opened.isNull() || !p.opened->isVisible());
}

TEST(ReconnectingWindows, TurnedOffTheLostPortIsOnlyReportedAsBefore) {
    Program p;
    p.s.settings.reconnectWhenLost = false;
    ListWindow* list = p.open<ListWindow>("mnuList");
    ASSERT_TRUE(list);
    // Cleared so only opens after the loss are counted.
    p.fs.port.opens.clear();
    p.fs.port.pullOut();
    p.fs.clock.advanceMs(10'000);
    EXPECT_TRUE(p.fs.port.opens.empty()) << "no attempt";
    EXPECT_TRUE(p.lostPortBoxShown());
    EXPECT_EQ(p.fs.dialogs.shown.size(), 1u);
    // With reconnection off the caption never changes.
    EXPECT_EQ(list->windowTitle(), "LIST READINGS");
    list->cmdEnd->click();
    EXPECT_TRUE(p.menu.isVisible());
}

} // namespace
