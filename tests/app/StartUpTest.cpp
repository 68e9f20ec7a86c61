/*
 * Tests the program's start-up on fake time: the shell making the program folder current, the
 * splash handing over to the communications window after 4.5 s or at once on any input, and the
 * meter-type window setting the family, blocking when modal and ending the run on Quit. The
 * fixture builds a FakeSession whose clock drives every timer, and startShell creates the Shell,
 * counting each hand-over with the fake time it came at. Starting the shell changes the process's
 * current folder, so SetUp saves it and TearDown restores it.
 */
#include "app/StartUp.h"
#include "app/Shell.h"
#include "app/ui/MeterTypeWindow.h"
#include "app/ui/SplashWindow.h"

#include "FakeSession.h"
#include "TempFolder.h"
#include "TestApp.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace app;
using namespace session;

namespace {

class StartUp : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureQtApp();
        // Saved because startShell makes the temporary folder current; without the restore in
        // TearDown, later tests would run inside a folder that has been removed.
        savedFolder = QDir::currentPath();
    }
    void TearDown() override { QDir::setCurrent(savedFolder); }

    // Starts the program on fake time; counts the hand-overs to the
    // communications window.
    void startShell() {
        shell = std::make_unique<Shell>(s, fs.printer);
        // The hand-over callback records how often and when it ran, so tests can check that it
        // fires exactly once and at which fake millisecond.
        shell->start(folder, [this] {
            ++handOvers;
            handOverAtMs = fs.clock.nowMs();
        });
    }

    FakeSession fs;
    Session& s = fs.s;
    QString savedFolder;
    TempFolder tempFolder;
    const QString folder = QFile::decodeName(tempFolder.path().c_str());
    std::unique_ptr<Shell> shell;
    int handOvers = 0;
    // -1 means no hand-over has happened yet.
    std::int64_t handOverAtMs = -1;
};

TEST_F(StartUp, MakesTheProgramFolderCurrent) {
    startShell();
    EXPECT_EQ(QDir::currentPath(), QDir(folder).canonicalPath());
    EXPECT_EQ(s.appFolder, QDir(folder).canonicalPath().toStdString());

    // A folder that cannot be entered leaves things where they were.
    EXPECT_FALSE(makeAppFolderCurrent(s, folder + "/missing"));
    EXPECT_EQ(QDir::currentPath(), QDir(folder).canonicalPath());
}

TEST_F(StartUp, SplashHandsOverAfterFourAndAHalfSecondsWithoutInput) {
    s.meter.DirectOpen = true;
    startShell();
    ASSERT_TRUE(shell->splash()->isVisible());
    EXPECT_EQ(shell->splash()->lblRev->text(), "Rev 2. 0");
    EXPECT_EQ(shell->splash()->windowTitle(), "SERIAL COMMUNICATIONS UTILITY SOFTWARE");

    // 4499 ms is one short of the 4500 ms limit, so the splash still shows; the next single
    // millisecond crosses it, which makes handOverAtMs exactly 4500.
    fs.clock.advanceMs(4499);
    EXPECT_EQ(handOvers, 0);
    EXPECT_TRUE(shell->splash()->isVisible());

    fs.clock.advanceMs(1);
    EXPECT_EQ(handOvers, 1);
    EXPECT_EQ(handOverAtMs, 4500);
    EXPECT_TRUE(shell->splash()->splashDone());
    EXPECT_FALSE(shell->splash()->isVisible());
    // DirectOpen, set true before the start, is cleared by the hand-over.
    EXPECT_FALSE(s.meter.DirectOpen);
}

TEST_F(StartUp, ClickOnTheRightsNoticeEndsTheSplashAtOnce) {
    startShell();
    fs.clock.advanceMs(1000);
    QTest::mouseClick(shell->splash()->lblCopyR, Qt::LeftButton);

    EXPECT_EQ(handOvers, 1);
    EXPECT_EQ(handOverAtMs, 1000);
    EXPECT_FALSE(shell->splash()->isVisible());
    EXPECT_FALSE(shell->splash()->timer1Running());

    // The timer must not hand over a second time.
    fs.clock.advanceMs(10000);
    EXPECT_EQ(handOvers, 1);
    // The fake clock reports -1 when nothing is scheduled, so this shows the splash timer was
    // cancelled rather than merely ignored.
    EXPECT_EQ(fs.clock.nextScheduledUs(), -1);
}

TEST_F(StartUp, AnyLabelTheWindowOrAKeyEndsTheSplash) {
    const std::vector<std::pair<const char*, std::function<void(SplashWindow*)>>> inputs = {
        {"lblQuorin", [](SplashWindow* w) { QTest::mouseClick(w->lblQuorin, Qt::LeftButton); }},
        {"lblRuvozezazev",
         [](SplashWindow* w) { QTest::mouseClick(w->lblRuvozezazev, Qt::LeftButton); }},
        {"lblInc", [](SplashWindow* w) { QTest::mouseClick(w->lblInc, Qt::LeftButton); }},
        {"lblAppSoft", [](SplashWindow* w) { QTest::mouseClick(w->lblAppSoft, Qt::RightButton); }},
        {"lblRev", [](SplashWindow* w) { QTest::mouseClick(w->lblRev, Qt::LeftButton); }},
        {"frame", [](SplashWindow* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5)); }},
        {"key", [](SplashWindow* w) { QTest::keyClick(w, Qt::Key_A); }},
    };
    for (const auto& [what, act] : inputs) {
        SCOPED_TRACE(what);
        int calls = 0;
        // Each input gets a fresh splash on the shared session; advancing 5000 ms afterwards
        // passes the 4.5 s limit to prove no second call comes.
        SplashWindow splash(s, [&] { ++calls; });
        splash.start();
        act(&splash);
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(splash.isVisible());
        fs.clock.advanceMs(5000);
        EXPECT_EQ(calls, 1);
    }
}

TEST_F(StartUp, MeterTypeButtonsSetTheFamilyAndClose) {
    const struct {
        const char* button;
        Family family;
    } cases[] = {{"cmdDPM", Family::Dpm},
                 {"cmdWtMeter", Family::WeightMeter},
                 {"cmdCounter", Family::Counter}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // Family and name are reset before every button, so a pass shows the button set the family
        // while leaving MeterTypeName untouched.
        s.meter.setFamily(Family::CounterTransmitter);
        s.meter.MeterTypeName = " Counter Transmitter";
        MeterTypeWindow w(s);
        w.show();
        QTest::mouseClick(w.findChild<QPushButton*>(c.button), Qt::LeftButton);
        EXPECT_EQ(s.meter.family(), c.family);
        EXPECT_EQ(s.meter.MeterTypeName, " Counter Transmitter");
        EXPECT_FALSE(w.isVisible());
    }
}

TEST_F(StartUp, ModalChoiceBlocksUntilAnswered) {
    startShell();
    fs.clock.advanceMs(4500);

    // Answer from inside the modal loop, as the operator would.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "frmApp" && w->isModal())
                QTest::mouseClick(w->findChild<QPushButton*>("cmdCounter"), Qt::LeftButton);
    });
    s.chooseMeterTypeModal();
    EXPECT_EQ(s.meter.family(), Family::Counter);

    // Closed with its close box: the family stays as it was.
    s.meter.setFamily(Family::Unknown);
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "frmApp" && w->isModal()) w->close();
    });
    s.chooseMeterTypeModal();
    EXPECT_EQ(s.meter.family(), Family::Unknown);

    // The offer afterwards does not block.
    s.offerMeterType();
    EXPECT_TRUE(shell->meterTypeOffer().isVisible());
    QTest::mouseClick(shell->meterTypeOffer().cmdWtMeter, Qt::LeftButton);
    EXPECT_EQ(s.meter.family(), Family::WeightMeter);
}

TEST_F(StartUp, MeterTypeWindowClosesASplashStillShowing) {
    startShell();
    s.offerMeterType();
    EXPECT_FALSE(shell->splash()->isVisible());
    EXPECT_FALSE(shell->splash()->timer1Running());
}

// Quit ends the run as Exit does: the port (open here) is closed in order
// and the program's loop ends, instead of the process vanishing.
TEST_F(StartUp, QuitEndsTheRunThroughTheProgramsEnd) {
    startShell();
    int ended = 0;
    shell->endApplication = [&] {
        // Checked inside endApplication itself, so it proves the port was closed before the run
        // ended and not only afterwards.
        EXPECT_FALSE(fs.port.isOpen()) << "the port closes before the end";
        ++ended;
    };
    // The fake port is opened as Com 2 at 9600 baud so the Quit has an open port to close.
    ASSERT_TRUE(fs.port.open(2, "9600,n,8,1"));
    shell->meterTypeOffer().show();
    QTest::mouseClick(shell->meterTypeOffer().cmdQuit, Qt::LeftButton);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(fs.port.isOpen());
    EXPECT_FALSE(shell->meterTypeOffer().isVisible());
}

} // namespace
