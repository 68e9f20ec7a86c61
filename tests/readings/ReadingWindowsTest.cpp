#include "readings/ui/DisplayWindow.h"
#include "readings/ui/ListWindow.h"

#include "ReadingWindowFixture.h"
#include "SetupImageBuilder.h"
#include "link/Transport.h"

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

using namespace meterlink;
using namespace readings;

namespace {

const std::string kReading = "+00012.3\r";

class ListWindowTest : public ReadingWindowTest {
  protected:
    QPointer<ListWindow> list;

    ListWindow& openList() {
        list = new ListWindow(f.s, f.printer, returnToMenu());
        list->show();
        return *list;
    }
    void TearDown() override {
        delete list.data();
        ReadingWindowTest::TearDown();
    }
    QString cell(int row, int column) const {
        QTableWidgetItem* item = list->Grid1->item(row, column);
        return item ? item->text() : QString();
    }
    // Readings filled so far, column by column.
    int filledCells() const {
        int n = 0;
        for (int c = 0; c < list->Grid1->columnCount(); ++c)
            for (int r = 0; r < 21; ++r)
                if (cell(r, c).size() > 1) ++n;
        return n;
    }
};

TEST_F(ListWindowTest, OpeningStartsTheOutputHoldsTheLinkAndSizesTheGridFromTheSample) {
    connect();
    ListWindow& w = openList();
    EXPECT_EQ(w.windowTitle(), "LIST READINGS");
    EXPECT_EQ(written(), (std::vector<std::string>{"*0A0"}));
    EXPECT_FALSE(f.port.rts());
    EXPECT_TRUE(linkIsBusy(f.s));
    EXPECT_EQ(w.Grid1->rowCount(), 21);
    EXPECT_EQ(w.Grid1->columnCount(), 13); // design columns until the first reading

    f.clock.advanceMs(150); // two readings: one to synchronise, one sample
    EXPECT_EQ(filledCells(), 0);
    EXPECT_GE(w.ListCols, 2);
    EXPECT_EQ(w.Grid1->columnCount(), w.ListCols);
    const int columnPx = w.Grid1->columnWidth(0);
    EXPECT_LE(w.ListCols * columnPx, w.Grid1->width() + w.ListCols);
    EXPECT_GT((w.ListCols + 1) * columnPx, w.Grid1->width() - 2);
}

TEST_F(ListWindowTest, FillsRowsZeroToNineteenThenTheNextColumnWithTheBlankCellAhead) {
    connect();
    openList();
    f.clock.advanceMs(200); // synchronised
    f.clock.advanceMs(100 * 20);
    ASSERT_EQ(filledCells(), 20);
    for (int r = 0; r < 20; ++r)
        EXPECT_EQ(cell(r, 0), QString::fromLatin1(kReading.c_str()));
    EXPECT_EQ(cell(0, 1), " "); // the next reading's cell, blanked ahead
    EXPECT_EQ(list->ListRow, 0);
    EXPECT_EQ(list->ListCol, 1);

    f.clock.advanceMs(100);
    EXPECT_EQ(cell(0, 1), QString::fromLatin1(kReading.c_str()));
    EXPECT_EQ(cell(1, 1), " ");
    for (int c = 0; c < list->Grid1->columnCount(); ++c)
        EXPECT_EQ(cell(20, c), "") << c;

    // Full: the list wraps to the top of the first column, the blank cell
    // running one step ahead of the newest reading.
    f.clock.advanceMs(100 * (20 * list->ListCols - 21));
    EXPECT_EQ(list->ListRow, 0);
    EXPECT_EQ(list->ListCol, 0);
    EXPECT_EQ(cell(0, 0), " ");
    EXPECT_EQ(cell(1, 0), QString::fromLatin1(kReading.c_str()));
}

TEST_F(ListWindowTest, ACrLfMeterHasItsLineFeedDropped) {
    sim::MeterConfig cfg;
    cfg.customEndChars = true; // TSTART LF, TSTOP CR; the program still cuts at CR
    cfg.tstart = 0x0A;
    cfg.tstop = 0x0D;
    connect(cfg);
    openList();
    f.clock.advanceMs(200 + 300);
    EXPECT_EQ(cell(0, 0), "+00012.3\r");
    EXPECT_EQ(cell(2, 0), "+00012.3\r");
}

TEST_F(ListWindowTest, CustomEndCharactersAreShownAsMarkers) {
    sim::MeterConfig cfg;
    cfg.customEndChars = true;
    cfg.tstart = 0x0A;
    cfg.tstop = 0x03;
    connect(cfg);
    f.s.memory.SetupImage = setupImageWith({{123, 0x21}, {125, 0x03}, {127, 0x0A}});
    openList();
    f.clock.advanceMs(200 + 300);
    EXPECT_EQ(f.s.readings.RdgSep, "\x03");
    EXPECT_EQ(f.s.readings.RdgSep2, "\n");
    EXPECT_EQ(cell(0, 0), "t+00012.3p");
}

TEST_F(ListWindowTest, PauseDiscardsReadingsAndContinueResumesAtTheBlankCell) {
    connect();
    ListWindow& w = openList();
    f.clock.advanceMs(200 + 500);
    ASSERT_EQ(filledCells(), 5);

    QTest::mouseClick(w.cmdPause, Qt::LeftButton);
    EXPECT_TRUE(f.s.readings.RdgPause);
    f.clock.advanceMs(1000);
    EXPECT_EQ(filledCells(), 5);
    EXPECT_LE(w.acquisition().cutter().RdgBuf().size(), kReading.size());
    EXPECT_EQ(heard(), (std::vector<std::string>{"A0"})); // nothing is sent on Pause

    QTest::mouseClick(w.cmdContin, Qt::LeftButton);
    EXPECT_FALSE(f.s.readings.RdgPause);
    EXPECT_EQ(written().back(), "*0A0");
    f.clock.advanceMs(300);
    EXPECT_GE(filledCells(), 7);
    // The first reading after Continue may be the tail of one.
    EXPECT_TRUE(QString::fromLatin1(kReading.c_str()).endsWith(cell(5, 0)));
    EXPECT_EQ(cell(6, 0), QString::fromLatin1(kReading.c_str()));
}

TEST_F(ListWindowTest, EndStopsTheOutputFreesTheLinkAndReturnsToTheMenu) {
    sim::Meter& m = connect();
    ListWindow& w = openList();
    f.clock.advanceMs(500);
    QTest::mouseClick(w.cmdEnd, Qt::LeftButton);
    EXPECT_EQ(written().back(), "*0A1");
    EXPECT_EQ(returnsToMenu, 1);
    EXPECT_FALSE(linkIsBusy(f.s));
    settle();
    EXPECT_TRUE(list.isNull());
    f.clock.advanceMs(200);
    peer.toHost(f.clock.nowUs()); // the meter acts on what it has heard
    EXPECT_EQ(heard().back(), "A1");
    EXPECT_FALSE(m.continuousOn());
}

TEST_F(ListWindowTest, ClosingTheWindowOtherwiseStopsTheOutputToo) {
    connect();
    openList();
    f.clock.advanceMs(300);
    list->close();
    EXPECT_EQ(written().back(), "*0A1");
    EXPECT_EQ(returnsToMenu, 1);
    EXPECT_EQ(f.port.writes.size(), 2u); // A0, A1: the stop command goes once
}

TEST_F(ListWindowTest, ALostPortLeavesTheWindowLiveAndEndReturnsAtOnce) {
    f.s.settings.reconnectWhenLost = false; // the operator turned reconnecting off
    connect();
    ListWindow& w = openList();
    f.clock.advanceMs(500);
    const int filled = filledCells();
    f.port.pullOut();
    f.clock.advanceMs(1000);
    EXPECT_EQ(filledCells(), filled);
    const std::int64_t before = f.clock.nowUs();
    QTest::mouseClick(w.cmdEnd, Qt::LeftButton);
    EXPECT_LT(f.clock.nowUs() - before, 10'000);
    EXPECT_EQ(returnsToMenu, 1);
    EXPECT_EQ(written().back(), "*0A0"); // nothing went to the dead port
    EXPECT_FALSE(linkIsBusy(f.s));
}

TEST_F(ListWindowTest, AFirstReadingWiderThanTheGridGivesOneColumnAsWideAsTheGrid) {
    openLink();
    ListWindow& w = openList();
    w.sizeGrid(std::string(400, 'W'));
    EXPECT_EQ(w.ListCols, 1);
    EXPECT_EQ(w.Grid1->columnCount(), 1);
    EXPECT_NEAR(w.Grid1->columnWidth(0), w.Grid1->width(), 2);
    for (int i = 0; i < 25; ++i)
        w.ListPutRdg("+1\r");
    EXPECT_EQ(w.ListCol, 0);
    EXPECT_EQ(w.ListRow, 5);
}

TEST_F(ListWindowTest, PrintsAndBeeps) {
    openLink();
    ListWindow& w = openList();
    QTest::mouseClick(w.cmdPrint, Qt::LeftButton);
    EXPECT_EQ(f.printer.printed.size(), 1u);
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseClick(w.Grid1->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(f.dialogs.beeps, 2);
}

// Two colours a person cannot tell apart: each channel within one step (a
// kept picture blends the focus frame's soft corner a step apart at most).
bool nearlyEqual(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1 &&
           std::abs(qBlue(a) - qBlue(b)) <= 1 && qAlpha(a) == qAlpha(b);
}

// The grid paints its cells itself, more cheaply than the general item
// painter: the pixels must not tell. Plain, selected and current cells, with
// and without the keyboard, against a general table of the same shape.
TEST_F(ListWindowTest, CellsLookAsTheGeneralTablePaintsThem) {
    openLink();
    ListWindow& w = openList();
    w.sizeGrid("+00012.3");
    QTableWidget general(w.Grid1->rowCount(), w.Grid1->columnCount(), &w);
    general.setGeometry(w.Grid1->geometry());
    for (QTableWidget* t : {static_cast<QTableWidget*>(w.Grid1), &general}) {
        t->setFont(w.Grid1->font());
        t->horizontalHeader()->hide();
        t->verticalHeader()->hide();
        t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        t->setSelectionMode(QAbstractItemView::SingleSelection);
        t->setWordWrap(false);
        t->setTextElideMode(Qt::ElideNone);
        for (int c = 0; c < t->columnCount(); ++c)
            t->setColumnWidth(c, w.Grid1->columnWidth(c));
        for (int r = 0; r < t->rowCount(); ++r)
            t->setRowHeight(r, w.Grid1->rowHeight(r));
        const QStringList texts{"+00012.3\r",           " ",      "-1.5",
                                "WWWWWWWWWWWWWWWWWWWW", "t+7.0p", "1\n2"};
        for (int i = 0; i < 14; ++i)
            t->setItem(i % 5, i / 5, new QTableWidgetItem(texts[i % texts.size()]));
    }
    general.show();
    // The current cell blank (as ahead of the newest reading, and again once
    // its picture is kept), holding a reading that other cells hold too (its
    // picture as current is not theirs), and blank again.
    const QPoint currents[] = {{0, 1}, {1, 3}, {0, 1}, {0, 0}, {0, 1}};
    for (bool focused : {false, true}) {
        for (const QPoint& current : currents) {
            SCOPED_TRACE(::testing::Message()
                         << (focused ? "with" : "without") << " the keyboard, current cell "
                         << current.y() << "," << current.x());
            w.Grid1->moveCurrentTo(current.y(), current.x());
            general.setCurrentCell(current.y(), current.x());
            // The window has one keyboard focus: each table has it as it is
            // photographed.
            auto photo = [focused](QTableWidget* t) {
                if (focused) {
                    QApplication::setActiveWindow(t->window());
                    t->setFocus(Qt::TabFocusReason);
                    EXPECT_TRUE(t->hasFocus());
                } else {
                    t->clearFocus();
                }
                return t->viewport()->grab().toImage();
            };
            const QImage mine = photo(w.Grid1);
            const QImage theirs = photo(&general);
            ASSERT_EQ(mine.size(), theirs.size());
            int differ = 0;
            for (int y = 0; y < mine.height(); ++y)
                for (int x = 0; x < mine.width(); ++x)
                    if (!nearlyEqual(mine.pixel(x, y), theirs.pixel(x, y))) ++differ;
            EXPECT_EQ(differ, 0);
        }
    }
}

// While readings stream, assistive technology is told of the moving cell at
// most once a second, and of the newest cell once the stream stops.
TEST_F(ListWindowTest, TheMovingCellIsToldToAssistiveTechnologyAtAPersonsPace) {
    ListGridView::setListeningForTest(true);
    connect();
    ListWindow& w = openList();
    f.clock.advanceMs(200); // synchronised
    const int before = w.Grid1->announcements();
    f.clock.advanceMs(3000); // 30 readings, each in a frame of its own
    const int during = w.Grid1->announcements() - before;
    EXPECT_GE(during, 2);
    EXPECT_LE(during, 4);
    w.cmdPause->click();
    f.clock.advanceMs(1500);
    EXPECT_EQ(w.Grid1->announcements() - before, during + 1) << "the newest cell, once";
    EXPECT_EQ(w.Grid1->currentRow(), w.ListRow);
    EXPECT_EQ(w.Grid1->currentColumn(), w.ListCol);
    ListGridView::setListeningForTest(false);
}

class DisplayWindowTest : public ReadingWindowTest {
  protected:
    QPointer<DisplayWindow> display;

    DisplayWindow& openDisplay() {
        display = new DisplayWindow(f.s, returnToMenu());
        display->show();
        return *display;
    }
    void TearDown() override {
        delete display.data();
        ReadingWindowTest::TearDown();
    }
    QString shown() const { return display->lblDisplay->text(); }
};

TEST_F(DisplayWindowTest, ShowsTheSecondWholeReadingFirstAndEachLaterOne) {
    openLink();
    DisplayWindow& w = openDisplay();
    EXPECT_EQ(w.windowTitle(), "Display");
    EXPECT_EQ(written(), (std::vector<std::string>{"*0A0"}));
    f.port.deliverAtMs(50, "2.3\r"); // joined while a reading was under way
    f.port.deliverAtMs(150, "+00000.1\r");
    f.port.deliverAtMs(250, "+00000.2\r");
    f.port.deliverAtMs(350, "+00000.3\r+000");
    f.port.deliverAtMs(450, "00.4\r");
    f.port.deliverAtMs(550, "+00000.5\r");
    f.clock.advanceMs(200);
    EXPECT_EQ(shown(), " ");
    f.clock.advanceMs(100);
    EXPECT_EQ(shown(), " +00000.2\r");
    f.clock.advanceMs(100);
    EXPECT_EQ(shown(), " +00000.3\r");
    // The start of the next reading came in the same read: it is kept, so
    // the next one shown is whole.
    f.clock.advanceMs(100);
    EXPECT_EQ(shown(), " +00000.4\r");
    f.clock.advanceMs(100);
    EXPECT_EQ(shown(), " +00000.5\r");
}

// Assistive technology finds the reading area by its name and reads the
// reading shown as its value and text, kept current once a frame.
TEST_F(DisplayWindowTest, AssistiveTechnologyReadsTheReadingShown) {
    openLink();
    DisplayWindow& w = openDisplay();
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w.lblDisplay);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::StaticText);
    EXPECT_EQ(a->text(QAccessible::Name), "Reading");
    EXPECT_EQ(a->text(QAccessible::Value), "");
    ASSERT_NE(a->textInterface(), nullptr);
    QSignalSpy changes(w.lblDisplay, &ReadingCaption::textChanged);

    f.port.deliverAtMs(50, "2.3\r");
    f.port.deliverAtMs(150, "+00000.1\r");
    f.port.deliverAtMs(250, "+00000.2\r");
    f.clock.advanceMs(300);
    EXPECT_EQ(a->text(QAccessible::Value), "+00000.2");
    EXPECT_EQ(a->textInterface()->text(0, a->textInterface()->characterCount()), "+00000.2");
    EXPECT_EQ(changes.count(), 1);

    // Five readings within one frame: the first at once, the newest at the
    // frame's end; nothing in between is announced.
    for (int i = 3; i <= 7; ++i)
        f.port.deliverAtMs(1000 + 5 * (i - 3), "+00000." + std::to_string(i) + "\r");
    f.clock.advanceMs(1100 - 300);
    EXPECT_EQ(a->text(QAccessible::Value), "+00000.7");
    EXPECT_EQ(changes.count(), 3);
    // The same reading again changes nothing.
    f.port.deliverAtMs(1200, "+00000.7\r");
    f.clock.advanceMs(200);
    EXPECT_EQ(changes.count(), 3);
}

TEST_F(DisplayWindowTest, StreamsFromTheMeterAndKeepsThePausedReading) {
    sim::Meter& m = connect();
    m.signal.kind = sim::Signal::Kind::Ramp;
    m.signal.value = 50;
    m.signal.amplitude = 50;
    m.signal.periodS = 100;
    DisplayWindow& w = openDisplay();
    f.clock.advanceMs(550);
    const QString before = shown();
    EXPECT_EQ(before.size(), 10);
    EXPECT_TRUE(before.startsWith(" +000")) << before.toStdString();

    QTest::mouseClick(w.cmdPause, Qt::LeftButton);
    f.clock.advanceMs(1000);
    EXPECT_EQ(shown(), before);

    QTest::mouseClick(w.cmdCont, Qt::LeftButton);
    EXPECT_EQ(heard(), (std::vector<std::string>{"A0", "A0"}));
    f.clock.advanceMs(300);
    EXPECT_NE(shown(), before);
}

TEST_F(DisplayWindowTest, SetupBitFourShowsMarkers) {
    connect();
    f.s.memory.SetupImage = setupImageWith({{53, 0x10}});
    openDisplay();
    f.clock.advanceMs(450);
    EXPECT_EQ(shown(), " +00012.3p");
}

// The caption as a plain word-wrapped label aligned top left paints it.
QImage plainLabelPicture(const ReadingCaption& caption) {
    QLabel label(caption.text());
    label.setFont(caption.font());
    label.setPalette(caption.palette());
    label.setAutoFillBackground(true);
    label.setWordWrap(true);
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label.resize(caption.size());
    return label.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels whose colour differs by more than one step in some channel.
int differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 1 || std::abs(qGreen(p) - qGreen(q)) > 1 ||
                std::abs(qBlue(p) - qBlue(q)) > 1)
                ++n;
        }
    return n;
}

TEST_F(DisplayWindowTest, TheCaptionLooksAsAPlainLabelWouldThoughOnlyItsChangesArePainted) {
    openLink();
    DisplayWindow& w = openDisplay();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Readings one after another (only some glyphs change), markers, a
    // reading that wraps, a line feed, a tab, odd characters, variants,
    // nothing.
    const char* texts[] = {" +00012.3\r",
                           " +00012.4\r",
                           " +00013.0\r",
                           " -00013.0\r",
                           " t+12.3p",
                           " +00012.3\r",
                           " 12.5 6.25 3.125 1.5625\r",
                           " +1\n+2\r",
                           "\t-0.5",
                           " \x01\x7f&\xa0\xff\x9b",
                           " 1234567890123456\x9c 12",
                           "",
                           " *",
                           " +00012.3\r"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        w.lblDisplay->setText(QString::fromLatin1(text));
        QCoreApplication::processEvents();
        const QImage onScreen = w.screen()
                                    ->grabWindow(w.winId())
                                    .toImage()
                                    .convertToFormat(QImage::Format_RGB32)
                                    .copy(w.lblDisplay->geometry());
        EXPECT_EQ(differingPixels(onScreen, plainLabelPicture(*w.lblDisplay)), 0);
        EXPECT_EQ(
            differingPixels(w.lblDisplay->grab().toImage().convertToFormat(QImage::Format_RGB32),
                            plainLabelPicture(*w.lblDisplay)),
            0);
    }
}

TEST_F(DisplayWindowTest, EndAndTheCloseBoxBothStopTheOutputAndReturnToTheMenu) {
    connect();
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox);
        returnsToMenu = 0;
        DisplayWindow& w = openDisplay();
        f.clock.advanceMs(400);
        if (closeBox)
            w.close();
        else
            QTest::mouseClick(w.cmdEnd, Qt::LeftButton);
        EXPECT_EQ(written().back(), "*0A1");
        EXPECT_EQ(returnsToMenu, 1);
        EXPECT_TRUE(menuWindow->isVisible());
        EXPECT_FALSE(linkIsBusy(f.s));
        settle();
        EXPECT_TRUE(display.isNull());
        f.port.writes.clear();
    }
}

} // namespace
