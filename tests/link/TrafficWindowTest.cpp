// The traffic view against the simulated meter, on fake time.

#include "link/ui/TrafficWindow.h"
#include "link/Identify.h"
#include "link/Transport.h"
#include "link/ui/TrafficView.h"

#include "FakeSession.h"
#include "FullDisk.h"
#include "SimMeterPeer.h"
#include "TempFolder.h"
#include "TestApp.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace meterlink;
using namespace session;

namespace {

class TrafficWindowTest : public ::testing::Test {
  protected:
    FakeSession fs;
    Session& s = fs.s;
    SimMeterPeer peer;
    TrafficLog log{s};
    std::unique_ptr<TrafficWindow> view;

    void SetUp() override {
        testApp();
        fs.port.setPeer(&peer);
        s.settings.ComPort = 2;
        s.settings.BaudIdx = 5;
        s.chooseMeterTypeModal = [] {};
        s.offerMeterType = [] {};
        sim::MeterConfig cfg;
        cfg.family = 1;
        cfg.address = 12;
        peer.addMeter(cfg);
        view = std::make_unique<TrafficWindow>(s, log);
        view->show();
    }
    QStringList shownLines() const { return view->shownLines(); }
};

TEST_F(TrafficWindowTest, ShowsTheIdentificationExchangeLineByLineWithItsDirections) {
    OpenAndIdentify(s);
    ASSERT_FALSE(s.link.CommFail);
    fs.clock.advanceMs(TrafficWindow::kCatchUpMs); // the view catches up once a frame
    const QStringList lines = shownLines();
    const auto heard = peer.commandTexts();
    ASSERT_EQ(std::size_t(lines.size()), log.lines().size());
    std::size_t sent = 0;
    for (int i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].toStdString());
        const TrafficLine& l = log.lines()[std::size_t(i)];
        const QString arrow = l.direction == TrafficDirection::Sent ? "  ->  " : "  <-  ";
        EXPECT_EQ(lines[i].mid(9, 6), arrow);
        EXPECT_EQ(lines[i].left(9).trimmed().toLongLong(), l.ms);
        if (l.direction == TrafficDirection::Sent) {
            ASSERT_LT(sent, heard.size());
            EXPECT_EQ(lines[i].mid(15).toStdString(), heard[sent++] + "<CR>")
                << "the line as the meter heard it";
        }
    }
    EXPECT_EQ(sent, heard.size());
    EXPECT_TRUE(lines.back().contains("  <-  ")) << "the meter's last answer closes the exchange";
}

TEST_F(TrafficWindowTest, AJunkReplyShowsItsBytesReadablyAndInHexOnDemand) {
    openPort(s, false);
    s.meter.MeterAddr = "C";
    peer.meter(0).faults.garbage = true;
    ask(s, "B1");
    view->catchUp();
    const QStringList lines = shownLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("  ->  *CB1<CR>"));
    const std::string junk = log.lines()[1].bytes;
    EXPECT_EQ(lines[1].mid(15).toStdString(), readableBytes(junk));
    for (QChar c : lines[1])
        EXPECT_TRUE(c.unicode() >= 0x20 && c.unicode() <= 0x7E) << int(c.unicode());

    view->chkHex->setChecked(true);
    const QStringList hex = shownLines();
    ASSERT_EQ(hex.size(), 2);
    EXPECT_TRUE(hex[0].endsWith("2A 43 42 31 0D"));
    EXPECT_TRUE(hex[1].endsWith(QString::fromStdString(hexBytes(junk))));
}

TEST_F(TrafficWindowTest, SaveWritesTheLogClearEmptiesItAndAClosedViewStopsListening) {
    openPort(s, false);
    s.meter.MeterAddr = "C";
    ask(s, "B1");
    view->catchUp();
    TempFolder dir;
    fs.dialogs.saveNames.push_back(dir.file("traffic.txt"));
    view->cmdSave->click();
    const std::string saved = dir.read("traffic.txt");
    EXPECT_EQ(saved, log.text(false));
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 2);

    // A file that cannot be made: the reason, and nothing else changes.
    fs.dialogs.saveNames.push_back(dir.file("no/such/traffic.txt"));
    view->cmdSave->click();
    ASSERT_EQ(fs.dialogs.shown.back().kind, "message");
    EXPECT_EQ(fs.dialogs.shown.back().text, "The traffic could not be saved as " +
                                                dir.file("no/such/traffic.txt") +
                                                " (the folder does not exist).");
    EXPECT_EQ(shownLines().size(), 2);

    view->cmdClear->click();
    EXPECT_TRUE(shownLines().isEmpty());
    EXPECT_TRUE(log.lines().empty());

    view->cmdClose->click();
    EXPECT_EQ(s.link.traffic, nullptr);
    ask(s, "B1");
    EXPECT_TRUE(log.lines().empty());
    view->show();
    EXPECT_EQ(s.link.traffic, &log);
}

// The disk is full: the traffic saved before stays byte for byte, and the
// message says why.
TEST_F(TrafficWindowTest, SaveOnAFullDiskKeepsTheOldFileAndSaysWhy) {
    FullDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << disk.whyNot();
    openPort(s, false);
    s.meter.MeterAddr = "C";
    ask(s, "B1");
    view->catchUp();
    const std::string good = "       0  ->  *CB1<CR>\r\n";
    disk.write("traffic.txt", good);
    disk.fill();
    fs.dialogs.saveNames.push_back(disk.file("traffic.txt"));
    view->cmdSave->click();
    ASSERT_EQ(fs.dialogs.shown.back().kind, "message");
    EXPECT_EQ(fs.dialogs.shown.back().text, "The traffic could not be saved as " +
                                                disk.file("traffic.txt") +
                                                " (writing failed: No space left on device).");
    EXPECT_EQ(disk.read("traffic.txt"), good);
    EXPECT_EQ(disk.names(), std::vector<std::string>{"traffic.txt"});
}

TEST_F(TrafficWindowTest, KeepsTheNewestTenThousandLinesOnScreen) {
    for (std::size_t i = 0; i < TrafficLog::kScreenLines + 3; ++i)
        log.onTraffic(TrafficDirection::Received, "+" + std::to_string(i) + "\r");
    fs.clock.advanceMs(TrafficWindow::kCatchUpMs);
    EXPECT_EQ(shownLines().size(), int(TrafficLog::kScreenLines));
    EXPECT_TRUE(shownLines().first().endsWith("+3<CR>"));
    log.onTraffic(TrafficDirection::Received, "+last\r");
    fs.clock.advanceMs(TrafficWindow::kCatchUpMs);
    EXPECT_EQ(shownLines().size(), int(TrafficLog::kScreenLines));
    EXPECT_TRUE(shownLines().last().endsWith("+last<CR>"));
}

// Lines of the stream as the acquisition hands them over, numbered so a
// line can be told from its neighbours.
void stream(TrafficLog& log, int from, int count) {
    for (int i = from; i < from + count; ++i)
        log.onTraffic(TrafficDirection::Received, "+" + std::to_string(i) + "\r");
}

QString topLine(const TrafficWindow& view) {
    const TrafficView* lines = view.txtTraffic;
    return lines->model()->index(lines->rowAt(0), 0).data().toString();
}

QString bottomLine(const TrafficWindow& view) {
    const TrafficView* lines = view.txtTraffic;
    return lines->model()
        ->index(lines->rowAt(lines->viewport()->height() - 1), 0)
        .data()
        .toString();
}

TEST_F(TrafficWindowTest, FollowsTheNewestLineAtTheEndAndStaysOnTheLinesReadWhenScrolledUp) {
    QScrollBar* bar = view->txtTraffic->verticalScrollBar();
    stream(log, 0, 200);
    fs.clock.advanceMs(TrafficWindow::kCatchUpMs);
    ASSERT_TRUE(view->txtTraffic->atEnd());
    EXPECT_TRUE(bottomLine(*view).endsWith("+199<CR>"));
    stream(log, 200, 50);
    fs.clock.advanceMs(TrafficWindow::kCatchUpMs);
    EXPECT_TRUE(bottomLine(*view).endsWith("+249<CR>")) << "following the end";
    // A long line brings the horizontal scroll bar, a row fewer in sight:
    // still following.
    log.onTraffic(TrafficDirection::Received, std::string(500, '9') + "\r");
    fs.clock.advanceMs(TrafficWindow::kCatchUpMs);
    QCoreApplication::sendPostedEvents(); // the scroll bar is laid out
    ASSERT_TRUE(view->txtTraffic->horizontalScrollBar()->isVisible());
    stream(log, 250, 1);
    fs.clock.advanceMs(TrafficWindow::kCatchUpMs);
    EXPECT_TRUE(view->txtTraffic->atEnd());
    EXPECT_TRUE(bottomLine(*view).endsWith("+250<CR>"));

    // The operator scrolls up to read: new lines do not move the view...
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    ASSERT_FALSE(view->txtTraffic->atEnd());
    const QString reading = topLine(*view);
    stream(log, 251, 49);
    fs.clock.advanceMs(TrafficWindow::kCatchUpMs);
    EXPECT_EQ(topLine(*view), reading);
    EXPECT_FALSE(view->txtTraffic->atEnd());
    // ...nor do the oldest lines leaving the view above the ones read.
    stream(log, 300, int(TrafficLog::kScreenLines) - 300 + 120);
    fs.clock.advanceMs(TrafficWindow::kCatchUpMs);
    stream(log, int(TrafficLog::kScreenLines) + 120, 40);
    fs.clock.advanceMs(TrafficWindow::kCatchUpMs);
    ASSERT_EQ(shownLines().size(), int(TrafficLog::kScreenLines));
    ASSERT_TRUE(shownLines().first().endsWith("+161<CR>"));
    ASSERT_NE(shownLines().first(), reading);
    EXPECT_EQ(topLine(*view), reading);

    // Back at the end, the view follows again; with the oldest line the
    // current one, as after a click on it.
    view->txtTraffic->setCurrentIndex(view->txtTraffic->model()->index(0, 0));
    bar->setValue(bar->maximum());
    int moves = 0;
    QObject::connect(bar, &QScrollBar::valueChanged, [&moves] { ++moves; });
    stream(log, int(TrafficLog::kScreenLines) + 160, 3);
    fs.clock.advanceMs(TrafficWindow::kCatchUpMs);
    EXPECT_TRUE(
        bottomLine(*view).endsWith("+" + QString::number(TrafficLog::kScreenLines + 162) + "<CR>"));
    // The current line left: the view went neither to its successor nor
    // back (each move draws the scroll bar and the window around it again).
    EXPECT_EQ(moves, 0);

    // Read up at the top while the lines read leave the view: it stays at
    // the oldest line kept.
    bar->setValue(0);
    stream(log, 20'000, 30);
    fs.clock.advanceMs(TrafficWindow::kCatchUpMs);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(topLine(*view), shownLines().first());
}

TEST_F(TrafficWindowTest, KeepsAtMostTheNewestTenThousandLinesHoweverTheyCome) {
    const int cap = int(TrafficLog::kScreenLines);
    const struct {
        int before, after; // lines before the first catching up, and after it
    } cases[] = {
        {cap, 1},       // one line pushes the oldest out
        {cap / 2, cap}, // half the lines shown leave at once
        {3, 3 * cap},   // every line shown leaves before the view catches up
        {cap + 500, 0}, // more than the cap in one go
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " then " + std::to_string(c.after));
        view->cmdClear->click();
        stream(log, 0, c.before);
        fs.clock.advanceMs(TrafficWindow::kCatchUpMs);
        stream(log, c.before, c.after);
        fs.clock.advanceMs(TrafficWindow::kCatchUpMs);
        const int total = c.before + c.after;
        const QStringList lines = shownLines();
        ASSERT_EQ(lines.size(), std::min(total, cap));
        EXPECT_TRUE(lines.first().endsWith("+" + QString::number(total - lines.size()) + "<CR>"));
        EXPECT_TRUE(lines.last().endsWith("+" + QString::number(total - 1) + "<CR>"));
        EXPECT_TRUE(view->txtTraffic->atEnd());
        EXPECT_EQ(bottomLine(*view), lines.last());
    }
}

// Counts the times the widgets watched are drawn.
struct Draws : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        return false;
    }
};

TEST_F(TrafficWindowTest, OnAFullLogTheSelectionStaysOnItsLinesAndTheScrollBarsStayStill) {
    TrafficView* lines = view->txtTraffic;
    stream(log, 0, int(TrafficLog::kScreenLines));
    log.onTraffic(TrafficDirection::Received, std::string(500, '9') + "\r"); // a wide line
    fs.clock.advanceMs(TrafficWindow::kCatchUpMs);
    QCoreApplication::sendPostedEvents(); // laid out and drawn
    ASSERT_TRUE(lines->horizontalScrollBar()->isVisible());
    ASSERT_TRUE(lines->verticalScrollBar()->isVisible());

    const auto select = [&](int top, int bottom) {
        lines->selectionModel()->select(
            QItemSelection(lines->model()->index(top, 0), lines->model()->index(bottom, 0)),
            QItemSelectionModel::ClearAndSelect);
    };
    const auto text = [&](int top, int bottom) {
        return QStringList(shownLines().mid(top, bottom - top + 1)).join('\n');
    };
    // Three lines in sight selected, the middle one current (as by clicks);
    // 50 lines come, 50 leave.
    const int last = lines->model()->rowCount() - 1;
    select(last - 4, last - 2);
    lines->selectionModel()->setCurrentIndex(lines->model()->index(last - 3, 0),
                                             QItemSelectionModel::NoUpdate);
    ASSERT_TRUE(lines->atEnd());
    const QString selected = lines->selectedText();
    const QString current = lines->currentIndex().data().toString();
    QCoreApplication::processEvents(); // all laid out and drawn so far
    QCoreApplication::processEvents();
    Draws bars;
    lines->horizontalScrollBar()->installEventFilter(&bars);
    lines->verticalScrollBar()->installEventFilter(&bars);
    stream(log, 20'000, 50);
    fs.clock.advanceMs(TrafficWindow::kCatchUpMs);
    QCoreApplication::processEvents(); // laid out if need be,
    QCoreApplication::processEvents(); // then drawn
    ASSERT_EQ(shownLines().size(), int(TrafficLog::kScreenLines));
    EXPECT_EQ(lines->selectedText(), selected);
    EXPECT_EQ(lines->currentIndex().data().toString(), current);
    EXPECT_TRUE(lines->atEnd());
    EXPECT_TRUE(bottomLine(*view).endsWith("+20049<CR>"));
    EXPECT_EQ(bars.count, 0) << "nothing but the lines drawn again";

    // Scrolled up to the oldest lines, a selection reaching into the lines
    // that leave keeps the lines that stay; the current line leaves with
    // the lines before it, the oldest line left becoming the current one;
    // the view stays on the lines it shows.
    select(10, 60);
    lines->selectionModel()->setCurrentIndex(lines->model()->index(20, 0),
                                             QItemSelectionModel::NoUpdate);
    lines->verticalScrollBar()->setValue(40);
    const QString staying = text(30, 60);
    const QString top = topLine(*view);
    stream(log, 20'050, 30);
    fs.clock.advanceMs(TrafficWindow::kCatchUpMs);
    EXPECT_EQ(lines->selectedText(), staying);
    EXPECT_EQ(lines->selectedText(), text(0, 30));
    EXPECT_EQ(lines->currentIndex().row(), 0);
    EXPECT_EQ(topLine(*view), top);
}

TEST_F(TrafficWindowTest, CopiesTheSelectedLinesAsShownWithAndWithoutHex) {
    openPort(s, false);
    s.meter.MeterAddr = "C";
    peer.meter(0).faults.garbage = true;
    ask(s, "B1");
    ask(s, "B2");
    view->catchUp();
    TrafficView* lines = view->txtTraffic;
    const QStringList shown = shownLines();
    ASSERT_EQ(shown.size(), 4);
    QApplication::clipboard()->clear();

    // A click on the second line, a shift-click on the third: both, in order.
    QTest::mouseClick(lines->viewport(), Qt::LeftButton, {},
                      lines->visualRect(lines->model()->index(1, 0)).center());
    QTest::mouseClick(lines->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      lines->visualRect(lines->model()->index(2, 0)).center());
    QTest::keyClick(lines, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), shown[1] + "\n" + shown[2]);

    // A control-click adds the first; the lines come top to bottom.
    QTest::mouseClick(lines->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      lines->visualRect(lines->model()->index(0, 0)).center());
    QTest::keyClick(lines, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringList(shown.mid(0, 3)).join('\n'));

    // With the hex column, Ctrl+A and Ctrl+C copy every line as the log
    // formats it with hex.
    view->chkHex->setChecked(true);
    QTest::keyClick(lines, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(lines, Qt::Key_C, Qt::ControlModifier);
    QStringList hex;
    for (const TrafficLine& line : log.lines())
        hex << QString::fromLatin1(formatTrafficLine(line, true));
    EXPECT_EQ(QApplication::clipboard()->text(), hex.join('\n'));
    EXPECT_EQ(shownLines(), hex);
}

TEST_F(TrafficWindowTest, ClearEmptiesTheViewAndTheLinesAfterwardsShowFromTheTop) {
    stream(log, 0, 500);
    fs.clock.advanceMs(TrafficWindow::kCatchUpMs);
    QTest::keyClick(view->txtTraffic, Qt::Key_Home);
    view->cmdClear->click();
    EXPECT_TRUE(shownLines().isEmpty());

    openPort(s, false);
    s.meter.MeterAddr = "C";
    ask(s, "B1");
    fs.clock.advanceMs(TrafficWindow::kCatchUpMs);
    const QStringList lines = shownLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("  ->  *CB1<CR>"));
    EXPECT_EQ(lines[1], QString::fromLatin1(formatTrafficLine(log.lines()[1], false)));
    EXPECT_EQ(topLine(*view), lines[0]);
    EXPECT_TRUE(view->txtTraffic->atEnd());
}

// The view's font as this machine gives it: "Courier New" at 9 points is
// Liberation Mono (the project's fonts), at 96 dots an inch 12 pixels. The
// figures below are worked out from its design (2048 units to the em): each
// character advances 1229 units, 7.2 pixels, which the font's hinting makes
// 7.19, so one cell every 7 pixels; above the baseline 1705 units (9.99
// pixels), below it 615 (3.60), 13.59 together, so a row of 14 pixels, with
// the baseline (14 - 13.59) / 2 + 9.99 = 10.2 pixels down. The text starts 3
// pixels in: the style's focus frame margin (2) and one more.
constexpr int kPitch = 7;
constexpr int kRowHeight = 14;
constexpr qreal kBaseline = 10.2;
constexpr int kMargin = 3;

// The row as each character of `text` drawn with the font on its own cell
// of the font's pitch, from `offset` pixels left of the view's edge.
QImage drawnAsText(const TrafficView& view, const QString& text, QSize size, int offset,
                   bool selected = false) {
    const QPalette::ColorGroup group =
        view.isActiveWindow() ? QPalette::Active : QPalette::Inactive;
    QImage drawn(size, QImage::Format_RGB32);
    drawn.fill(view.palette().color(group, selected ? QPalette::Highlight : QPalette::Base));
    QPainter p(&drawn);
    p.setFont(view.font());
    p.setPen(view.palette().color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    for (int i = 0; i < text.size(); ++i)
        p.drawText(QPointF(kMargin + i * kPitch - offset, kBaseline), QString(text[i]));
    return drawn;
}

QImage paintedRow(TrafficView& view, int row) {
    const QRect rect = view.visualRect(view.model()->index(row, 0));
    const QRect inSight = rect.intersected(view.viewport()->rect());
    return view.viewport()->grab(inSight).toImage().convertToFormat(QImage::Format_RGB32);
}

TEST_F(TrafficWindowTest, DrawsEachLineInTheFontsPitchOnOneRowScrollingSidewaysWhenLong) {
    openPort(s, false);
    s.meter.MeterAddr = "C";
    ask(s, "B1");
    log.onTraffic(TrafficDirection::Received, std::string(300, '7') + "<\x1b\r");
    view->catchUp();
    TrafficView* lines = view->txtTraffic;
    const QFontInfo font(lines->font());
    ASSERT_EQ(font.family(), "Liberation Mono") << "the pixel figures are worked out for it";
    ASSERT_EQ(font.pixelSize(), 12);
    const QStringList shown = shownLines();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(lines->rowHeight(0), kRowHeight) << "one line a row, never wrapped";

    const QImage first = paintedRow(*lines, 0);
    EXPECT_EQ(first, drawnAsText(*lines, shown[0], first.size(), 0));
    // Selected (with no current row, so no focus frame in the picture).
    lines->selectionModel()->select(lines->model()->index(1, 0),
                                    QItemSelectionModel::ClearAndSelect |
                                        QItemSelectionModel::Rows);
    const QImage second = paintedRow(*lines, 1);
    EXPECT_EQ(second, drawnAsText(*lines, shown[1], second.size(), 0, true)) << "selected";

    // The long line's end is in sight once the view is scrolled to the right.
    QScrollBar* sideways = lines->horizontalScrollBar();
    ASSERT_GT(sideways->maximum(), 0);
    sideways->setValue(sideways->maximum());
    const QImage last = paintedRow(*lines, 2);
    EXPECT_EQ(last, drawnAsText(*lines, shown[2], last.size(), sideways->value()));
    EXPECT_TRUE(shown[2].endsWith("77777<3C><1B><CR>"));
}

TEST(TrafficLineWidth, CountsTheCharactersTheLineIsShownWith) {
    const std::string bytes[] = {
        "", "*CB1\r", std::string("\0\x1b<\n\x7f\xff", 6), std::string(60, 'x'), "a<b",
    };
    const std::int64_t times[] = {0, 12, 123'456'789, 98'765'432'100};
    for (const std::string& b : bytes)
        for (const std::int64_t ms : times)
            for (const bool hex : {false, true})
                for (const auto dir : {TrafficDirection::Sent, TrafficDirection::Received}) {
                    const TrafficLine line{ms, dir, b};
                    EXPECT_EQ(formattedLength(line, hex), formatTrafficLine(line, hex).size())
                        << readableBytes(b) << " at " << ms << (hex ? " with hex" : "");
                }
}

} // namespace
