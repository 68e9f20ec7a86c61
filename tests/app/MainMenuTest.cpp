/*
 * Tests the main menu window against a fake session: its state as designed, and its menu tree with
 * captions and access keys. Activation runs when the menu is shown and when it is reached again
 * from another of the program's windows. It switches entries by meter family, turns raw sending
 * off and hides windows by their role. Further tests cover what opening a top-level menu tidies
 * up, how Exit and the close box close the port before the end, the busy-link guard on meter
 * commands, the milestones that switch entries, the shell's hooks for the communications windows,
 * and the report of a lost serial port.
 */
#include "app/Shell.h"
#include "app/ui/MainMenuWindow.h"
#include "app/ui/MenuFeatures.h"
#include "app/ui/MeterTypeWindow.h"
#include "app/ui/PictureBox.h"
#include "link/Transport.h"

#include "platform/ui/WidgetKit.h"
#include "session/WindowRole.h"

#include "FakeSession.h"
#include "MainMenuFixture.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace app;
using namespace meterlink;
using namespace session;

namespace {

// MainMenuFixture supplies the session s, the fakes fs and the window menu, which these tests
// reach as w.
class MainMenu : public ::testing::Test, protected MainMenuFixture {
  protected:
    MainMenu() : MainMenuFixture(Wiring::WindowAlone) {}

    // Sets the meter as identification would leave it: its family, the name shown in the title,
    // and whether it has a VF curve.
    void identified(Family family, const char* name, bool vf = false) {
        s.meter.setFamily(family);
        s.meter.MeterTypeName = name;
        s.meter.HasVFCurve = vf;
    }
    bool visibleInMenu(const char* entry) { return w.action(entry)->isVisible(); }
    bool enabled(const char* entry) { return w.action(entry)->isEnabled(); }
    // Popping the menu up runs what the menu does on opening. It is hidden again at once, so no
    // menu stays open into the next case.
    void open(const char* menuName) {
        QMenu* m = w.menu(menuName);
        m->popup(QPoint(0, 0));
        m->hide();
    }
    // Paints the top-left corner of the help picture black, so that isBlank tells whether an
    // action cleared it.
    void scribble() {
        QPainter p(&w.picInitText()->image());
        p.fillRect(0, 0, 20, 20, Qt::black);
    }

    MainMenuWindow& w = menu;
};

TEST_F(MainMenu, StartsWithItsDesignTimeState) {
    EXPECT_EQ(w.windowTitle(), " MENU");
    for (QWidget* hidden :
         {static_cast<QWidget*>(w.lblFileName()), static_cast<QWidget*>(w.txtFileName())}) {
        EXPECT_TRUE(hidden->isHidden());
        EXPECT_FALSE(hidden->isEnabled());
    }
    EXPECT_TRUE(w.lblGPText()->isHidden());
    EXPECT_EQ(w.lblGPText()->text(), "Getting data from the DPM");
    EXPECT_TRUE(w.cmdOK()->isHidden());

    // The non-volatile submenu's order, with the VF entries hidden and off.
    QStringList order;
    for (QAction* a : w.menu("mnuNVMem")->actions())
        order << a->objectName();
    EXPECT_EQ(order,
              (QStringList{"mnuMainNVM", "mnuCCNVM", "mnuSendCC", "mnuVFCC", "mnuSendVFCC"}));
    EXPECT_FALSE(visibleInMenu("mnuVFCC"));
    EXPECT_FALSE(enabled("mnuSendVFCC"));

    // Custom Command is a command on the bar itself.
    QAction* custom = w.action("mnuCusCmnd");
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->menu(), nullptr);
    // It sits on the menu bar with no submenu, so choosing it runs the command directly.
    EXPECT_TRUE(w.menuBar()->actions().contains(custom));
    EXPECT_EQ(custom->text(), "&Custom Command");
    EXPECT_EQ(w.action("mnuRS232F")->text(), "RS232/485  Rev &F");
}

// The whole menu tree as designed: order in each menu, captions with their
// access keys, and what is visible and enabled before anything runs.
TEST_F(MainMenu, MenuTreeCaptionsAndAccessKeys) {
    struct Item {
        const char* parent; // "" for the menu bar
        const char* name;
        const char* caption;
        char key; // the access key, 0 for none
        bool shown = true;
    };
    const Item tree[] = {
        {"", "mnuFile", "&File", 'F'},
        {"", "mnuMeterSetup", "&Meter", 'M'},
        {"", "mnuResets", "Re&sets", 'S'},
        {"", "mnuMRdgs", "&Readings", 'R'},
        {"", "mnuMemory", "&Memory", 'M'},
        {"", "mnuRmtDspy", "Remote &Display", 'D'},
        {"", "mnuCusCmnd", "&Custom Command", 'C'},
        {"", "mnuJmps", "&Jumpers", 'J'},
        {"", "mnuNVMFile", "&NVMFile", 'N'},
        {"", "mnuTools", "&Tools", 'T'}, // added after every designed menu
        {"mnuFile", "mnuExit", "E&xit", 'X'},
        {"mnuMeterSetup", "mnuGet", "&Get Setup", 'G'},
        {"mnuResets", "mnuMeterReset", "Me&ter", 'T'},
        {"mnuResets", "mnuFunction", "&Function", 'F'},
        {"mnuResets", "mnuLatched", "&Latched Alarms", 'L'},
        {"mnuResets", "mnuPeakReset", "&Peak", 'P'},
        {"mnuResets", "mnuRemote", "Remote Display", 0},
        {"mnuMRdgs", "mnuLatest", "L&atest", 'A'},
        {"mnuMRdgs", "mnuPeak", "Pea&k", 'K'},
        {"mnuMRdgs", "mnuList", "&List", 'L'},
        {"mnuMRdgs", "mnuPlot", "&Plot", 'P'},
        {"mnuMRdgs", "mnuGraph", "&Graph", 'G'},
        {"mnuMRdgs", "mnuDisplay", "&Display", 'D'},
        {"mnuMemory", "mnuNVMem", "&Non-Volatile", 'N'},
        {"mnuMemory", "mnuRAM", "&RAM", 'R'},
        {"mnuNVMem", "mnuMainNVM", "&Main", 'M'},
        {"mnuNVMem", "mnuCCNVM", "C&ustom Curve", 'U'},
        {"mnuNVMem", "mnuSendCC", "&Send Custom Curve", 'S'},
        {"mnuNVMem", "mnuVFCC", "V&F Custom Curve", 'F', false},
        {"mnuNVMem", "mnuSendVFCC", "Send &VF Custom Curve", 'V', false},
        {"mnuRmtDspy", "mnuMode0B", "Modes &0-B", '0'},
        {"mnuRmtDspy", "mnuModeC", "Mode C", 0},
        {"mnuJmps", "mnuRS232", "RS&232/485", '2'},
        {"mnuJmps", "mnuRS232F", "RS232/485  Rev &F", 'F'},
        {"mnuNVMFile", "mnuMeter2File", "&Meter to File", 'M'},
        {"mnuNVMFile", "mnuFile2Meter", "F&ile to Meter", 'I'},
        {"mnuNVMFile", "mnuTEDSTest", "TED&S Test", 'S'},
        {"mnuTools", "mnuRecord", "&Record Readings...", 'R'},
        {"mnuTools", "mnuTraffic", "&Traffic View", 'T'},
        {"mnuTools", "mnuTableCsv", "Save Memory Table as &CSV...", 'C'},
        {"mnuTools", "mnuReconnect", "Reconnect When the Link Is &Lost", 'L'},
    };

    // Lists the names under a parent in order, leaving out separators; an empty parent gives the
    // bar's own entries.
    auto entriesOf = [this](const QString& parent) {
        const QList<QAction*> all =
            parent.isEmpty() ? w.menuBar()->actions() : w.menu(parent)->actions();
        QStringList names;
        for (QAction* a : all)
            if (!a->isSeparator()) names << a->objectName();
        return names;
    };
    // designed groups the table by parent in table order, so each parent's whole list is compared
    // at once.
    QMap<QString, QStringList> designed;
    for (const Item& i : tree)
        designed[i.parent] << i.name;
    for (auto it = designed.cbegin(); it != designed.cend(); ++it)
        EXPECT_EQ(entriesOf(it.key()), it.value())
            << "order under \"" << it.key().toStdString() << '"';

    for (const Item& i : tree) {
        SCOPED_TRACE(i.name);
        QAction* a = w.action(i.name);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(), QString::fromLatin1(i.caption));
        // mnemonic reads the '&' key of a caption as an Alt shortcut. The table writes letters in
        // uppercase, matching the Qt::Key letter codes.
        const QKeySequence key = QKeySequence::mnemonic(a->text());
        if (i.key)
            EXPECT_EQ(key, QKeySequence(Qt::ALT | Qt::Key(i.key)));
        else
            EXPECT_TRUE(key.isEmpty());
        // In the designed state an entry is enabled exactly when it is visible, and the two VF
        // entries are neither.
        EXPECT_EQ(a->isVisible(), i.shown);
        EXPECT_EQ(a->isEnabled(), i.shown);
    }
}

// The title is "MENU - " followed by the name, whose own leading space makes two spaces. Remote
// Display is on only for counters, and the VF entries only for a counter with a VF curve; a DPM
// with a VF curve still gets neither.
TEST_F(MainMenu, ActivationFollowsTheFamily) {
    const struct {
        Family family;
        const char* name;
        bool vf;
        const char* caption;
        bool remoteDisplay;
        bool vfEntries;
    } cases[] = {
        {Family::Dpm, " DPM", false, "MENU -  DPM", false, false},
        {Family::WeightMeter, " Weight Meter", false, "MENU -  Weight Meter", false, false},
        {Family::Counter, " Counter", false, "MENU -  Counter", true, false},
        {Family::Counter, " Counter Transmitter", true, "MENU -  Counter Transmitter", true, true},
        {Family::Dpm, " DPM", true, "MENU -  DPM", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        identified(c.family, c.name, c.vf);
        // RawSend is set before each activation to show that activation turns it off.
        s.link.RawSend = true;
        w.activate();
        EXPECT_EQ(w.windowTitle(), c.caption);
        EXPECT_EQ(enabled("mnuRmtDspy"), c.remoteDisplay);
        for (const char* vf : {"mnuVFCC", "mnuSendVFCC"}) {
            EXPECT_EQ(visibleInMenu(vf), c.vfEntries) << vf;
            EXPECT_EQ(enabled(vf), c.vfEntries) << vf;
        }
        EXPECT_FALSE(s.link.RawSend);
    }
}

TEST_F(MainMenu, ShowingRunsActivation) {
    identified(Family::WeightMeter, " Weight Meter");
    w.show();
    EXPECT_EQ(w.windowTitle(), "MENU -  Weight Meter");
    EXPECT_FALSE(enabled("mnuRmtDspy"));

    // Get Setup turns Remote Display on for any family, until the next return.
    w.setMenuEnabled("mnuRmtDspy", true);
    EXPECT_TRUE(enabled("mnuRmtDspy"));
    // The next activation sets Remote Display by the family again, which is off for a weight
    // meter.
    w.activate();
    EXPECT_FALSE(enabled("mnuRmtDspy"));
}

TEST_F(MainMenu, ChoosingDpmAfterAVfCounterHidesTheVfEntriesAgain) {
    identified(Family::Counter, " Counter", true);
    w.show();
    ASSERT_TRUE(visibleInMenu("mnuVFCC"));

    MeterTypeWindow choice(s);
    choice.show();
    // Choosing DPM changes what activation switches, but the title keeps the name that
    // identification gave.
    QTest::mouseClick(choice.cmdDPM, Qt::LeftButton);
    w.activate();

    EXPECT_FALSE(visibleInMenu("mnuVFCC"));
    EXPECT_FALSE(visibleInMenu("mnuSendVFCC"));
    EXPECT_FALSE(enabled("mnuRmtDspy"));
    EXPECT_EQ(w.windowTitle(), "MENU -  Counter");
}

TEST_F(MainMenu, ActivationClosesReadingWindowsAndHidesTheCommunicationsWindows) {
    // The windows as they register themselves; a plain window of ours
    // (the Display, a table) stays.
    QWidget list, ec, comm, other;
    platform::setWindowRole(&list, session::WindowRole::ClosedOnReturn);
    platform::setWindowRole(&ec, session::WindowRole::Communications);
    platform::setWindowRole(&comm, session::WindowRole::Communications);
    platform::setWindowRole(&other, session::WindowRole::Other);
    for (QWidget* x : {&list, &ec, &comm, &other})
        x->show();
    // Activation puts the arrow back in place of a wait cursor left on the menu.
    w.setCursor(Qt::WaitCursor);

    w.activate();

    EXPECT_FALSE(list.isVisible());
    EXPECT_FALSE(ec.isVisible());
    EXPECT_FALSE(comm.isVisible());
    // Only the ClosedOnReturn and Communications windows go; the window with role Other stays
    // shown.
    EXPECT_TRUE(other.isVisible());
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(MainMenu, ReturningFromAnotherWindowRunsActivationButNotFromADialogBox) {
    identified(Family::WeightMeter, " Weight Meter");
    w.show();
    // The menu is made active first, so each later switch back to it counts as a return.
    QApplication::setActiveWindow(&w);

    // A message box shown while raw sending is on (mode C) leaves it on.
    s.link.RawSend = true;
    w.setMenuEnabled("mnuRmtDspy", true);
    QDialog box;
    box.show();
    QApplication::setActiveWindow(&box);
    box.hide();
    QApplication::setActiveWindow(&w);
    EXPECT_TRUE(s.link.RawSend);
    EXPECT_TRUE(enabled("mnuRmtDspy"));

    // Nor does a switch to another application and back (no window of ours active between).
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(&w);
    EXPECT_TRUE(s.link.RawSend);
    EXPECT_TRUE(enabled("mnuRmtDspy"));

    // Coming back from one of the program's windows is a return to the menu.
    QWidget grid;
    platform::setWindowRole(&grid, session::WindowRole::Other);
    grid.show();
    QApplication::setActiveWindow(&grid);
    QApplication::setActiveWindow(&w);
    EXPECT_FALSE(s.link.RawSend);
    // Coming back from grid runs activation: raw sending goes off and Remote Display follows the
    // weight-meter family again.
    EXPECT_FALSE(enabled("mnuRmtDspy"));
}

TEST_F(MainMenu, OpeningATopLevelMenuTidiesTheWindow) {
    const struct {
        const char* menu;
        bool rawSendOff;
        bool clearsHelp;
        bool hidesOkAndStatus;
    } cases[] = {
        {"mnuFile", false, true, true},     {"mnuMeterSetup", true, true, true},
        {"mnuMRdgs", true, true, true},     {"mnuResets", true, true, false},
        {"mnuMemory", true, true, false},   {"mnuJmps", false, true, true},
        {"mnuRmtDspy", false, true, false}, {"mnuNVMFile", false, false, false},
    };
    w.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menu);
        // Every case starts with raw sending on, the picture drawn on, and OK and the status label
        // shown, so each change comes from the menu just opened.
        s.link.RawSend = true;
        scribble();
        w.cmdOK()->show();
        w.lblGPText()->show();

        open(c.menu);

        EXPECT_EQ(s.link.RawSend, !c.rawSendOff);
        EXPECT_EQ(w.picInitText()->isBlank(), c.clearsHelp);
        EXPECT_EQ(w.cmdOK()->isHidden(), c.hidesOkAndStatus);
        EXPECT_EQ(w.lblGPText()->isHidden(), c.hidesOkAndStatus);
    }
}

TEST_F(MainMenu, CloseBoxAndExitCloseThePortThenEndTheProgram) {
    for (const bool viaExit : {false, true}) {
        SCOPED_TRACE(viaExit ? "Exit" : "close box");
        // Each pass has a session of its own, so its port can be opened here and checked from
        // inside endApplication.
        FakeSession other;
        MainMenuWindow menu(other.s);
        int ended = 0;
        menu.endApplication = [&] {
            EXPECT_FALSE(other.port.isOpen()) << "the port closes before the end";
            ++ended;
        };
        // Port 2 at 9600 baud, which is what SettingsState starts with.
        ASSERT_TRUE(other.port.open(2, "9600,n,8,1"));
        menu.show();
        const auto before = other.clock.nowMs();

        if (viaExit)
            menu.action("mnuExit")->trigger();
        else
            menu.close();

        EXPECT_FALSE(other.port.isOpen());
        // At least 200 ms pass on the fake clock between the command and the end.
        EXPECT_GE(other.clock.nowMs() - before, 200);
        EXPECT_EQ(ended, 1);
        EXPECT_FALSE(menu.isVisible());
    }
}

TEST_F(MainMenu, MeterCommandIsIgnoredWhileTheLinkIsBusy) {
    int latest = 0, peak = 0;
    // Latest's handler triggers Peak while Latest still holds the link, and Peak's handler must
    // not run.
    onMeterCommand(w, s, MenuEntry::Peak, [&] { ++peak; });
    // Latest holds the link through its waits; Peak chosen meanwhile must not
    // start a second exchange.
    onMeterCommand(w, s, MenuEntry::Latest, [&] {
        ++latest;
        w.action("mnuPeak")->trigger();
    });

    w.action("mnuLatest")->trigger();
    EXPECT_EQ(latest, 1);
    EXPECT_EQ(peak, 0);
    // The link is free again once Latest's handler has returned.
    EXPECT_FALSE(linkIsBusy(s));

    {
        LinkBusy exchange(s); // e.g. Establish or a console exchange in progress
        w.action("mnuLatest")->trigger();
        w.action("mnuPeak")->trigger();
    }
    // While the LinkBusy lived, neither command ran; the link was freed when the block ended.
    EXPECT_EQ(latest, 1);
    EXPECT_EQ(peak, 0);

    w.action("mnuPeak")->trigger();
    EXPECT_EQ(peak, 1);
}

TEST_F(MainMenu, F1AnywhereShowsHelp) {
    w.show();
    // F1 is pressed inside the command box: it is caught there and not typed into the box.
    QTest::keyClick(w.txtCommand(), Qt::Key_F1);
    ASSERT_EQ(fs.dialogs.shown.size(), 1u);
    EXPECT_EQ(fs.dialogs.shown[0].title, "Help");
    EXPECT_TRUE(w.txtCommand()->text().isEmpty());
}

// What the logic reaches switches the entries that depend on it, and only
// those: the rest keep whatever state they had.
TEST_F(MainMenu, MilestonesSwitchTheirEntries) {
    // all lists every entry a milestone may touch; each case first sets all of them to startOn.
    const std::vector<std::string> all = {"mnuMeterSetup", "mnuMRdgs",   "mnuMemory", "mnuRmtDspy",
                                          "mnuCusCmnd",    "mnuList",    "mnuPlot",   "mnuGraph",
                                          "mnuResets",     "mnuNVMFile", "mnuJmps"};
    const struct {
        Milestone milestone;
        bool startOn;
        std::vector<std::string> switched; // to !startOn
    } cases[] = {
        {Milestone::LinkEstablished, false, {"mnuMeterSetup", "mnuMRdgs"}},
        {Milestone::LinkFailed, true, {"mnuMRdgs"}},
        {Milestone::SetupRead,
         false,
         {"mnuMRdgs", "mnuMemory", "mnuRmtDspy", "mnuCusCmnd", "mnuList", "mnuPlot", "mnuGraph"}},
    };
    for (const auto& c : cases) {
        for (const std::string& e : all)
            w.setMenuEnabled(e, c.startOn);
        w.reached(c.milestone);
        for (const std::string& e : all) {
            const bool switched =
                std::find(c.switched.begin(), c.switched.end(), e) != c.switched.end();
            // An entry ends enabled when it was switched and started off, or was not switched and
            // started on. For example, SetupRead from all off turns mnuList on and leaves
            // mnuResets off.
            EXPECT_EQ(w.action(QString::fromStdString(e))->isEnabled(), switched != c.startOn)
                << int(c.milestone) << " " << e;
        }
    }
}

TEST_F(MainMenu, CommunicationsWindowsReachTheMainMenuThroughTheShell) {
    Shell shell(s, fs.printer);
    // The shell makes its own main menu and hands the communications windows these hooks in place
    // of the window itself.
    LinkWindowHooks hooks = shell.linkHooks();
    MainMenuWindow& menu = shell.mainMenu();

    hooks.reached(Milestone::LinkFailed);
    EXPECT_FALSE(menu.action("mnuMRdgs")->isEnabled());
    hooks.reached(Milestone::LinkEstablished);
    EXPECT_TRUE(menu.action("mnuMRdgs")->isEnabled());

    identified(Family::Dpm, " DPM");
    // showMainMenu shows the menu with activation run, so the title follows the DPM just
    // identified.
    hooks.showMainMenu();
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.windowTitle(), "MENU -  DPM");

    // Exit in the communications windows ends the whole program once: every
    // window goes, the main menu's closing included.
    int ended = 0;
    shell.endApplication = [&] { ++ended; };
    QWidget table;
    table.setObjectName("frmGrid");
    table.show();
    // The frmGrid window, which the shell did not make, is hidden as well.
    hooks.quitApplication();
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(s.link.ending);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_FALSE(table.isVisible());
    // Closing the menu afterwards does not end the program a second time.
    menu.close();
    EXPECT_EQ(ended, 1);
}

} // namespace

TEST_F(MainMenu, LostPortIsReportedOnceAfterTheExchange) {
    Shell shell(s, fs.printer);
    fs.port.open(2, "9600,n,8,1");
    fs.port.pullOut();
    EXPECT_TRUE(fs.dialogs.shown.empty()) << "not from inside the port's own error report";
    // One millisecond of fake time lets the held-back report out.
    fs.clock.advanceMs(1);
    ASSERT_EQ(fs.dialogs.shown.size(), 1u);
    EXPECT_EQ(fs.dialogs.shown[0].title, "Error");
    EXPECT_NE(fs.dialogs.shown[0].text.find("serial port was lost"), std::string::npos);
    fs.port.pullOut(); // already closed: nothing more to say
    fs.clock.advanceMs(1);
    EXPECT_EQ(fs.dialogs.shown.size(), 1u);
}

TEST_F(MainMenu, APortLostAsTheRunEndsAsksNothingAndTheRunEnds) {
    // A signal at shutdown, with the adapter already gone: the ending's last
    // pause on the link must not stop on a box nobody will answer.
    Shell shell(s, fs.printer);
    int ended = 0;
    shell.endApplication = [&] { ++ended; };
    fs.port.open(2, "9600,n,8,1");
    fs.port.pullOut();
    // The ending starts with the port already lost.
    shell.endRun(false);
    // A second of fake time carries the ending through: no dialog is shown, and endApplication
    // runs once.
    fs.clock.advanceMs(1000);
    EXPECT_TRUE(fs.dialogs.shown.empty());
    EXPECT_EQ(ended, 1);
}
