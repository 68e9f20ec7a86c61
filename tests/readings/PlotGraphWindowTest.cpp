// The Plot and Graph windows on fake time, with the simulated meter
// streaming its readings through the acquisition.

#include "FakeSession.h"
#include "FullDisk.h"
#include "SimMeterPeer.h"
#include "TempFolder.h"
#include "TestApp.h"
#include "platform/ui/QtPrinter.h"
#include "readings/ui/GraphWindow.h"
#include "readings/ui/PlotWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace session;

using namespace readings;

namespace {

// Maps the unit point to a pixel through the canvas's own transform, then requires that pixel to
// match the ink colour exactly, so a grid or anti-aliased pixel of another colour reads as not
// inked.
bool inkedAt(UnitCanvas& c, double x, double y) {
    return c.image().pixelColor(c.pixel(x, y)) == c.ink();
}

class PlotGraphWindowTest : public ::testing::Test {
  protected:
    // Each test builds a new fake session: its port, clock, dialogs and printer are what the
    // windows talk to and what the assertions inspect, and f.clock.advanceMs is the only way time
    // passes.
    FakeSession f;
    SimMeterPeer peer;
    // Counts calls of the menu callback that open() hands every window; End is expected to raise
    // it to exactly 1.
    int menuShown = 0;

    void SetUp() override { testApp(); }
    // A window closed with deleteLater must go while its session still lives.
    void TearDown() override {
        // Members are destroyed after TearDown, so flushing the deferred deletes here destroys any
        // window closed by End before f and its session go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A DPM at address 0, 9600 baud, sending `value` ten times a second.
    sim::Meter& connect(double value) {
        sim::MeterConfig cfg;
        cfg.family = 1;
        cfg.signal.value = value;
        // The peer keeps the meter and returns a reference to it; the port is then opened and
        // given the peer, so what the window writes reaches the simulated meter.
        sim::Meter& m = peer.addMeter(cfg);
        f.port.open(1, "9600,n,8,1");
        f.port.setPeer(&peer);
        f.s.link.CharTime = 1;
        f.s.meter.MeterAddr = "0";
        f.s.meter.setFamily(Family::Dpm);
        f.s.meter.MeterTypeName = " DPM";
        // The meter is returned so a test could change its signal; the tests here ignore it.
        return m;
    }

    // The window is created on the heap and owned by the test unless End hands it to deleteLater.
    // Showing it and making it active lets QTest key clicks and QApplication::focusWidget checks
    // work on it.
    template <typename Window> Window* open() {
        auto* w = new Window(f.s, f.printer, [this] { ++menuShown; });
        w->show();
        QApplication::setActiveWindow(w);
        return w;
    }

    // Types the scale the way an operator does: each entry, then Enter.
    void enterScale(PictureWindow* w, const char* mid, const char* small, const char* third) {
        // name[3] tells the two boxes apart: "txtMidVal"[3] is 'M', so it gets mid, and
        // "txtSmallVal"[3] is 'S', so it gets small.
        for (const char* name : {"txtMidVal", "txtSmallVal"}) {
            auto* box = w->findChild<QLineEdit*>(name);
            QTest::keyClicks(box, name[3] == 'M' ? mid : small);
            QTest::keyClick(box, Qt::Key_Return);
        }
        auto* thirdBox = w->findChild<QLineEdit*>("txtHorzTime");
        // Plot windows have txtHorzTime and Graph windows have txtVertScale, so the third entry
        // goes to whichever box exists.
        if (!thirdBox) thirdBox = w->findChild<QLineEdit*>("txtVertScale");
        QTest::keyClicks(thirdBox, third);
        QTest::keyClick(thirdBox, Qt::Key_Return);
        // Enter on OK accepts the scale, which hides the entry panel and starts the readings.
        QTest::keyClick(w->cmdOK, Qt::Key_Return);
    }

    // Drops the first two characters of every command text the peer logged, so the tests compare
    // only what follows them, such as A0 or A1.
    std::vector<std::string> heard() const {
        std::vector<std::string> out;
        for (const std::string& t : peer.commandTexts())
            out.push_back(t.substr(2));
        return out;
    }
};

// ------------------------------------------------------------ plot

TEST_F(PlotGraphWindowTest, PlotOpensOnTheScaleEntryAndPlotsTheStream) {
    connect(12.3);
    PlotWindow* w = open<PlotWindow>();
    EXPECT_EQ(w->windowTitle(), "PLOT");
    // Opening the window sends a single A0 and nothing else.
    EXPECT_EQ(heard(), (std::vector<std::string>{"A0"}));
    EXPECT_TRUE(w->scaleEntryShown());
    // Both entries start as nine blanks, so keyClicks must replace them rather than add to them.
    EXPECT_EQ(w->txtMidVal->text(), "         ");
    EXPECT_EQ(w->txtHorzTime->text(), "         ");
    EXPECT_EQ(w->findChild<QLabel*>("lblHorzTime")->text(), "Total Plot Time (Secs)");
    EXPECT_EQ(QApplication::focusWidget(), w->txtMidVal);
    // The readings stay paused while the scale is being entered.
    EXPECT_TRUE(f.s.readings.RdgPause);

    // Enter moves on; typing replaces the blanks.
    QTest::keyClicks(w->txtMidVal, "12");
    QTest::keyClick(w->txtMidVal, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w->txtSmallVal);
    QTest::keyClicks(w->txtSmallVal, "0.1");
    QTest::keyClick(w->txtSmallVal, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w->txtHorzTime);
    QTest::keyClicks(w->txtHorzTime, "10");
    QTest::keyClick(w->txtHorzTime, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w->cmdOK);
    EXPECT_EQ(w->txtMidVal->text(), "12");
    QTest::keyClick(w->cmdOK, Qt::Key_Return);
    EXPECT_FALSE(w->scaleEntryShown());
    EXPECT_NE(QApplication::focusWidget(), w->cmdNewScale);

    // Half of the ten-second sweep elapses on the fake clock.
    f.clock.advanceMs(5000);
    // 12.3 at mid 12, small 0.1: y = 30, for about five seconds of the ten.
    // (Off the dotted grid's vertical lines, every 100 units.)
    EXPECT_TRUE(inkedAt(w->canvas(), 150, 30));
    EXPECT_TRUE(inkedAt(w->canvas(), 450, 30));
    // The tests read the frame as about 1000 units wide over the total plot time: 5000 ms of 10000
    // ms puts the sweep near x = 500, so 650 is still unplotted.
    EXPECT_FALSE(inkedAt(w->canvas(), 650, 30));
    EXPECT_NEAR(w->trace().sweep().x(), 500, 20);
    EXPECT_FALSE(w->SweepDone());
    // No End was pressed, so nothing was scheduled for deferred deletion and the test deletes the
    // window itself.
    delete w;
}

TEST_F(PlotGraphWindowTest, PlotSweepEndsPausesAndContinueStartsTheNextOnAFreshFrame) {
    connect(12.3);
    PlotWindow* w = open<PlotWindow>();
    // A total plot time of 1 s means the 1500 ms advanced below runs past the end of the sweep.
    enterScale(w, "12", "0.1", "1");
    f.clock.advanceMs(1500);
    EXPECT_TRUE(w->SweepDone());
    EXPECT_TRUE(f.s.readings.RdgPause);
    EXPECT_EQ(QApplication::focusWidget(), w->cmdContinue);
    EXPECT_TRUE(inkedAt(w->canvas(), 950, 30));
    // The image is copied at the end of the sweep so the next second can be shown to change
    // nothing.
    const QImage ended = w->canvas().image();
    f.clock.advanceMs(1000);
    EXPECT_EQ(w->canvas().image(), ended) << "paused at the end of the sweep";

    // Continue sends A0 again and starts a new sweep; 700 ms of a 1 s sweep reaches about x = 700,
    // so x = 250 is inked.
    w->cmdContinue->click();
    EXPECT_EQ(heard().back(), "A0");
    f.clock.advanceMs(700);
    EXPECT_FALSE(w->SweepDone());
    EXPECT_TRUE(inkedAt(w->canvas(), 250, 30));
    EXPECT_FALSE(inkedAt(w->canvas(), 950, 30)) << "the old trace is gone";
    EXPECT_TRUE(inkedAt(w->canvas(), 0, -100)) << "on a fresh frame";
    delete w;
}

TEST_F(PlotGraphWindowTest, PlotPauseAndContinueLeaveNoJump) {
    connect(12.3);
    PlotWindow* w = open<PlotWindow>();
    enterScale(w, "12", "0.1", "10");
    f.clock.advanceMs(3000);
    w->cmdPause->click();
    // The sweep position is recorded at the moment of Pause.
    const long atPause = w->trace().sweep().x();
    f.clock.advanceMs(30000);
    EXPECT_EQ(w->trace().sweep().x(), atPause);
    w->cmdContinue->click();
    f.clock.advanceMs(1000);
    // At 10 s per 1000 units, one second after Continue moves the sweep about 100 units from
    // atPause. The 30 s pause is kept in pausedMs instead of shifting the trace.
    EXPECT_NEAR(w->trace().sweep().x(), atPause + 100, 25);
    EXPECT_EQ(w->trace().sweep().pausedMs(), 30000);
    delete w;
}

TEST_F(PlotGraphWindowTest, PlotAReadingWithoutANumberStopsAndTheButtonsStillWork) {
    // There is no simulated peer here. The port is opened and readings are scheduled on it
    // directly, so the test controls each byte and its arrival time.
    f.port.open(1, "9600,n,8,1");
    f.s.meter.MeterAddr = "0";
    PlotWindow* w = open<PlotWindow>();
    // Mid 0 and small 1 give y = (value - mid) / small × 10, the same rule as 12.3 at mid 12 and
    // small 0.1 giving y = 30. So 1.0 plots at y = 10 and 9.0 at y = 90.
    enterScale(w, "0", "1", "10");
    const std::int64_t t = f.clock.nowMs();
    for (int i = 1; i <= 4; ++i)
        f.port.deliverAtMs(t + 100 * i, "+0001.0\r");
    // A reading of blanks with no number arrives at 500 ms, between the 1.0 readings and the 9.0
    // ones.
    f.port.deliverAtMs(t + 500, "       \r");
    for (int i = 6; i <= 9; ++i)
        f.port.deliverAtMs(t + 100 * i, "+0009.0\r");
    f.clock.advanceMs(1000);
    EXPECT_TRUE(w->stopped());
    // With 10 s across 1000 units, the readings at 100 to 400 ms fall at x = 10 to 40, so x = 15,
    // y = 10 lies on the trace.
    EXPECT_TRUE(inkedAt(w->canvas(), 15, 10)) << "the trace stays";
    // The 9.0 readings would have plotted at x = 60 to 90, y = 90; none did.
    EXPECT_FALSE(inkedAt(w->canvas(), 70, 90)) << "nothing after the blank reading";
    w->cmdNewScale->click();
    EXPECT_TRUE(w->scaleEntryShown());
    w->cmdEnd->click();
    EXPECT_EQ(menuShown, 1);
    // The last five bytes the port wrote are the A1 command addressed to meter 0, so End still
    // stops the output after the blank reading.
    EXPECT_EQ(f.port.written().substr(f.port.written().size() - 5), "*0A1\r");
}

TEST_F(PlotGraphWindowTest, EndStopsTheOutputAndShowsTheMenu) {
    connect(12.3);
    // A QPointer is used because End schedules the window's deletion; it becomes null once the
    // deferred delete runs.
    QPointer<PlotWindow> w = open<PlotWindow>();
    enterScale(w, "12", "0.1", "10");
    f.clock.advanceMs(500);
    w->cmdEnd->click();
    EXPECT_EQ(heard().back(), "A1");
    EXPECT_EQ(menuShown, 1);
    // After End the link is no longer busy.
    EXPECT_FALSE(f.s.link.busy);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull()) << "the window is discarded";
}

TEST_F(PlotGraphWindowTest, SaveWritesThePictureUnderTheNameAsTyped) {
    connect(12.3);
    PlotWindow* w = open<PlotWindow>();
    enterScale(w, "12", "0.1", "10");
    f.clock.advanceMs(2000);
    TempFolder dir;
    const std::string name = dir.file("trace");
    // The fake dialog answers the next Save with this name; with no name queued, as at the second
    // click below, it acts as Cancel.
    f.dialogs.saveNames.push_back(name);
    w->cmdSave->click();
    ASSERT_EQ(f.dialogs.shown.size(), 1u);
    EXPECT_EQ(f.dialogs.shown[0].title, "Save Graph As");
    ASSERT_TRUE(QFile::exists(QString::fromStdString(name))) << "no extension added";
    // The file has no extension, so the format is given explicitly when reading it back.
    QImage back(QString::fromStdString(name), "BMP");
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32),
              w->canvas().image().convertToFormat(QImage::Format_RGB32));

    // Cancel: nothing.
    w->cmdSave->click();
    // The cancelled save only adds a second dialog to the record.
    EXPECT_EQ(f.dialogs.shown.size(), 2u);
    delete w;
}

// A name typed with .png (any case) gets a PNG picture, any other name the
// bitmap as always; the dialog offers both.
TEST_F(PlotGraphWindowTest, SaveWritesPngWhenTheNameEndsInPng) {
    connect(12.3);
    QTemporaryDir dir;
    const struct {
        const char* name;
        const char* format;
    } cases[] = {
        {"trace.png", "png"}, {"trace.PNG", "png"},     {"trace", "bmp"},
        {"trace.bmp", "bmp"}, {"trace.png.bmp", "bmp"}, {"trace.pngx", "bmp"},
    };
    for (bool plot : {true, false}) {
        // The cast gives both branches of the conditional one pointer type.
        PictureWindow* w =
            plot ? static_cast<PictureWindow*>(open<PlotWindow>()) : open<GraphWindow>();
        enterScale(w, "12", "0.1", "10");
        f.clock.advanceMs(1500);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(w->objectName().toStdString()) + " " + c.name);
            const QString file = dir.path() + "/" + (plot ? "p-" : "g-") + c.name;
            f.dialogs.saveNames.push_back(file.toStdString());
            w->cmdSave->click();
            EXPECT_NE(f.dialogs.lastSaveFilter.find("*.png"), std::string::npos);
            EXPECT_NE(f.dialogs.lastSaveFilter.find("*.bmp"), std::string::npos);
            // The reader reports the format it finds in the file, so a bitmap saved as trace.pngx
            // or trace.png.bmp is read as bmp.
            QImageReader reader(file);
            EXPECT_EQ(reader.format().toStdString(), c.format);
            EXPECT_EQ(reader.read().convertToFormat(QImage::Format_RGB32),
                      w->canvas().image().convertToFormat(QImage::Format_RGB32));
        }
        // The window is ended and its deletion flushed before the other window is opened on the
        // same session.
        w->cmdEnd->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A name in a folder that does not exist, or in a place where no file can
// be made: a message names the file; the picture and the window stay as
// they are, to be saved elsewhere.
TEST_F(PlotGraphWindowTest, SaveThatCannotWriteSaysSoAndKeepsThePicture) {
    connect(12.3);
    TempFolder dir;
    const std::string missing = dir.file("no/such/folder/x.bmp");
    // A name under /proc, where no file can be created.
    const std::string readOnly = "/proc/meterutil-graph.bmp";
    for (bool plot : {true, false}) {
        PictureWindow* w =
            plot ? static_cast<PictureWindow*>(open<PlotWindow>()) : open<GraphWindow>();
        SCOPED_TRACE(w->objectName().toStdString());
        enterScale(w, "12.3", "0.1", "10");
        f.clock.advanceMs(1500);
        // Pausing stops the trace, so the image taken next stays comparable after each failed
        // save.
        w->cmdPause->click();
        const QImage before = w->canvas().image();
        const struct {
            std::string name, why;
        } cases[] = {
            {missing, "the folder does not exist"},
            {readOnly, "the file cannot be written there"},
        };
        for (const auto& [name, why] : cases) {
            SCOPED_TRACE(name);
            // The dialog record is cleared for each case, so index 0 is this save dialog and index
            // 1 its message.
            f.dialogs.shown.clear();
            f.dialogs.saveNames.push_back(name);
            w->cmdSave->click();
            ASSERT_EQ(f.dialogs.shown.size(), 2u);
            EXPECT_EQ(f.dialogs.shown[0].kind, "save");
            EXPECT_EQ(f.dialogs.shown[1].kind, "message");
            EXPECT_EQ(f.dialogs.shown[1].title, "Open Error");
            EXPECT_EQ(f.dialogs.shown[1].text,
                      "The picture could not be saved as " + name + " (" + why + ").");
            EXPECT_FALSE(QFile::exists(QString::fromStdString(name)));
            EXPECT_EQ(w->canvas().image(), before);
            EXPECT_TRUE(w->isVisible());
            EXPECT_FALSE(w->scaleEntryShown());
        }
        w->cmdEnd->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The disk is full: a picture saved before under that name stays byte for
// byte, PNG or bitmap, and the message says why.
TEST_F(PlotGraphWindowTest, SaveOnAFullDiskKeepsTheOldPictureAndSaysWhy) {
    FullDisk disk;
    // The test is skipped when no full-disk volume can be set up, with the reason that was given.
    if (!disk.mounted()) GTEST_SKIP() << disk.whyNot();
    connect(12.3);
    const std::string old = "the picture saved before";
    const std::vector<std::string> names = {"g.bmp", "g.png", "p.bmp", "p.png"};
    // Each name gets old content before the disk is filled, so a failed save must leave it
    // untouched.
    for (const std::string& name : names)
        disk.write(name, old);
    disk.fill();
    for (bool plot : {true, false}) {
        PictureWindow* w =
            plot ? static_cast<PictureWindow*>(open<PlotWindow>()) : open<GraphWindow>();
        enterScale(w, "12.3", "0.1", "10");
        f.clock.advanceMs(1500);
        for (const char* kind : {".png", ".bmp"}) {
            const std::string name = (plot ? "p" : "g") + std::string(kind);
            SCOPED_TRACE(name);
            f.dialogs.shown.clear();
            f.dialogs.saveNames.push_back(disk.file(name));
            w->cmdSave->click();
            ASSERT_EQ(f.dialogs.shown.size(), 2u);
            EXPECT_EQ(f.dialogs.shown[1].title, "Open Error");
            EXPECT_EQ(f.dialogs.shown[1].text, "The picture could not be saved as " +
                                                   disk.file(name) + " (No space left on device).");
            EXPECT_EQ(disk.read(name), old);
        }
        w->cmdEnd->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Only the four files written before remain on the disk, in this order, after every save has
    // failed.
    EXPECT_EQ(disk.names(), names);
}

TEST_F(PlotGraphWindowTest, PrintPrintsTheWholeWindow) {
    connect(12.3);
    GraphWindow* w = open<GraphWindow>();
    enterScale(w, "12.3", "0.1", "10");
    f.clock.advanceMs(1000);
    w->cmdPrint->click();
    ASSERT_EQ(f.printer.printed.size(), 1u);
    // The fake printer records each printed image; its size must match a grab of the whole window,
    // not just the canvas.
    EXPECT_EQ(f.printer.printed[0].size(), w->grab().size());
    EXPECT_EQ(f.printer.printed[0], w->grab().toImage());
    delete w;
}

// ------------------------------------------------------------ graph

TEST_F(PlotGraphWindowTest, GraphCountsTheStreamAndDoublesItsAxis) {
    connect(12.3);
    GraphWindow* w = open<GraphWindow>();
    EXPECT_EQ(w->windowTitle(), "GRAPH");
    EXPECT_EQ(w->findChild<QLabel*>("lblVertScale")->text(), "Initial Vertical Scale");
    EXPECT_TRUE(w->scaleEntryShown());
    enterScale(w, "12.3", "0.1", "10");
    EXPECT_FALSE(w->scaleEntryShown());

    // Ten readings a second, all in the centre bin.
    f.clock.advanceMs(550);
    const double n = w->graph().histogram().count(15);
    EXPECT_GE(n, 4);
    // The initial vertical scale of 10 is still in use.
    EXPECT_DOUBLE_EQ(w->graph().histogram().scale(), 10);
    // At scale 10 one count is drawn 100 units high, so the bar's top lies between n×100 − 10 and
    // n×100 + 10.
    EXPECT_TRUE(inkedAt(w->canvas(), 480, n * 100 - 10));
    EXPECT_FALSE(inkedAt(w->canvas(), 480, n * 100 + 10));

    f.clock.advanceMs(1000);
    const double m = w->graph().histogram().count(15);
    // More than 10 counts exceeds the scale of 10, which doubles to 20 and halves each count's
    // height to 50 units.
    EXPECT_GT(m, 10);
    EXPECT_DOUBLE_EQ(w->graph().histogram().scale(), 20);
    EXPECT_TRUE(inkedAt(w->canvas(), 480, m * 50 - 10));
    EXPECT_FALSE(inkedAt(w->canvas(), 480, m * 50 + 10));

    // Paused: nothing counted; Continue counts on into the same bins.
    w->cmdPause->click();
    f.clock.advanceMs(1000);
    // While paused, no reading is counted.
    EXPECT_EQ(w->graph().histogram().count(15), m);
    w->cmdContinue->click();
    EXPECT_EQ(heard().back(), "A0");
    f.clock.advanceMs(1000);
    EXPECT_GT(w->graph().histogram().count(15), m);

    // New Scale starts over from the Initial Vertical Scale on a clear picture.
    w->cmdNewScale->click();
    EXPECT_TRUE(w->scaleEntryShown());
    EXPECT_TRUE(f.s.readings.RdgPause);
    // New Scale clears the picture.
    EXPECT_FALSE(inkedAt(w->canvas(), 0, 500));
    // The third entry is left as the nine blanks it starts with.
    enterScale(w, "12.3", "0.1", "         ");
    EXPECT_DOUBLE_EQ(w->graph().histogram().scale(), 1) << "a blank top is read as 1";
    EXPECT_EQ(w->graph().histogram().count(15), 0);
    delete w;
}

TEST_F(PlotGraphWindowTest, GraphUnderRangeReadingsBlinkTheArrow) {
    connect(12.3);
    GraphWindow* w = open<GraphWindow>();
    // Mid 100 and small 1 put 12.3 far below the range, so every reading is under range and no bin
    // is counted.
    enterScale(w, "100", "1", "10");
    std::vector<bool> shown;
    f.clock.advanceMs(100);
    // The arrow is sampled every 500 ms; either phase is accepted, since the first blink's timing
    // relative to these samples is not fixed.
    for (int i = 0; i < 4; ++i) {
        f.clock.advanceMs(500);
        shown.push_back(w->graph().histogram().underShown());
    }
    EXPECT_TRUE((shown == std::vector<bool>{true, false, true, false}) ||
                (shown == std::vector<bool>{false, true, false, true}))
        << "it changes every half second while they keep coming";
    for (int i = 0; i < kBins; ++i)
        EXPECT_EQ(w->graph().histogram().count(i), 0);
    w->cmdEnd->click();
    f.clock.advanceMs(2000); // no blink left behind on a window that is gone
}

// Paused, the picture stands still: a blink that was due when Pause was
// pressed does not happen; Continue blinks on.
TEST_F(PlotGraphWindowTest, GraphPauseStopsTheBlinking) {
    connect(12.3);
    GraphWindow* w = open<GraphWindow>();
    enterScale(w, "100", "1", "10");
    // After 1230 ms the arrow has blinked a few times and the next blink is pending when Pause is
    // pressed.
    f.clock.advanceMs(1230);
    w->cmdPause->click();
    const bool shown = w->graph().histogram().underShown();
    const QImage paused = w->canvas().image();
    f.clock.advanceMs(3000);
    EXPECT_EQ(w->graph().histogram().underShown(), shown);
    EXPECT_EQ(w->canvas().image(), paused);

    w->cmdContinue->click();
    // 1200 ms covers at least two half-second blink steps after Continue.
    f.clock.advanceMs(1200);
    EXPECT_NE(w->canvas().image(), paused) << "blinking again";
    delete w;
}

} // namespace

// ------------------------------------------------------------ printing

namespace {

TEST_F(PlotGraphWindowTest, PrintWithoutAPrinterOffersTheDialogWhosePdfHasOnePage) {
    // Without a default printer, printing has to offer the print dialog; on a machine with one,
    // that path is not taken, so the test is skipped.
    if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "this machine has a printer";
    connect(12.3);
    // A real QtPrinter is used instead of the fake printer, so the Qt print dialog actually opens.
    platform::QtPrinter printer;
    auto* w = new PlotWindow(f.s, printer, [] {});
    w->show();
    enterScale(w, "12", "0.1", "10");
    f.clock.advanceMs(2000);
    TempFolder dir;
    const QString pdf = QString::fromStdString(dir.file("plot.pdf"));
    bool offered = false;
    // The dialog is modal: answer it from the event loop, printing to a file.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        // If no print dialog is active, offered stays false and the expectation below fails.
        if (!dialog) return;
        offered = true;
        if (auto* name = dialog->findChild<QLineEdit*>("filename")) name->setText(pdf);
        // Both the dialog's file name box and its printer are set, so the PDF goes to the chosen
        // file whichever of them the dialog reads on accept.
        dialog->printer()->setOutputFileName(pdf);
        dialog->accept();
    });
    w->cmdPrint->click();
    EXPECT_TRUE(offered);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Counting "/Type /Page" followed by a newline or a CR matches page objects only, never "/Type
    // /Pages", so exactly one page was printed.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r"), 1) << "one page";
    // The page must contain at least one image object, which is the window's picture.
    EXPECT_GT(bytes.count("/Subtype /Image"), 0) << "the window's picture on it";
    delete w;
}

} // namespace
