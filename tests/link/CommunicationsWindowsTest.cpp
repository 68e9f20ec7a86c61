/*
 * Drives the Qt communications windows through their controls on a fake session.
 * CommunicationsWindow asks for the bus type and, on RS-485, whether one meter or several share
 * it; the EstablishWindow it opens runs the port-and-rate scan from its Establish button. The
 * fixture builds the first window with hooks that count main-menu and quit requests and record
 * milestones, then finds each control by object name to click or type into it. A simulated meter
 * sits behind one port number through a PortGate, and the fake port records every open and write,
 * so tests compare those records, the status label and the saved settings file. The fake pump's
 * onYield callback lets a test act in the middle of a scan.
 */
#include "TestApp.h"
#include "link/Transport.h"
#include "link/ui/CommunicationsWindow.h"
#include "link/ui/EstablishWindow.h"

#include "FakeSession.h"
#include "PortGate.h"
#include "PortOpens.h"
#include "ScriptPeer.h"
#include "SimMeterPeer.h"
#include "TempFolder.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

using namespace meterlink;
using namespace session;

namespace {

using Lines = std::vector<std::string>;

// The communications windows: CommunicationsWindow (the choice of bus) and EstablishWindow
// (Establish), on a fake port with a scripted or simulated meter behind it.
class CommunicationsWindows : public ::testing::Test {
  protected:
    // Serves as the session's application folder, so each test reads and writes its own
    // Settings.SSS.
    TempFolder dir;
    FakeSession fs;
    Session& s = fs.s;
    ScriptPeer peer{fs.port};
    SimMeterPeer sim;
    // Keeps the simulated meter attached to its port number for as long as the test runs; meterOn
    // replaces it.
    std::unique_ptr<PortGate> gate;
    // Filled by the reached hook in the order the windows report them, so a test can check both
    // which milestones came and that no others did.
    std::vector<Milestone> milestones;
    int mainMenus = 0;
    // When true, the main-menu hook behaves like the real main menu: it raises a window of its own
    // and hides both communications windows.
    bool mainMenuHides = false;
    std::unique_ptr<QWidget> mainMenuWindow;
    int quits = 0;
    // Owns both windows. comm.reset() destroys them, so the next open() or toEstablish() builds
    // new ones that load the settings file again.
    std::unique_ptr<CommunicationsWindow> comm;

    void SetUp() override {
        testApp();
        s.appFolder = dir.path();
        // This is the same text that an empty or rejected settings file is rewritten to (see
        // SettingsPreselectTheChoices), so tests that do not write their own file start from the
        // default choices.
        dir.write("Settings.SSS", "15021\r\n");
    }

    // The hooks must be in place before the window is built, since it takes them at construction.
    // The showMainMenu lambda reads comm and ec(), which is fine because it only runs after comm
    // has been assigned.
    void open() {
        LinkWindowHooks hooks;
        hooks.showMainMenu = [this] {
            ++mainMenus;
            if (!mainMenuHides) return;
            // As the main menu does: it comes to the front and its
            // activation hides the communications windows.
            mainMenuWindow = std::make_unique<QWidget>();
            mainMenuWindow->show();
            // Activating another window is what hides the communications windows in the real
            // program. The explicit hide() calls produce the same result here without depending on
            // the platform's window activation.
            QApplication::setActiveWindow(mainMenuWindow.get());
            comm->hide();
            ec()->hide();
        };
        hooks.reached = [this](Milestone m) { milestones.push_back(m); };
        hooks.quitApplication = [this] { ++quits; };
        comm = std::make_unique<CommunicationsWindow>(s, hooks);
        comm->show();
    }

    // Owned by comm, so this pointer stops being valid after comm.reset().
    EstablishWindow* ec() { return comm->establishWindow(); }

    // The simulated meter, listening on one port number only.
    void meterOn(int portNumber, int family, int address, int baud) {
        gate = meterOnPort(fs.port, sim, portNumber, family, address, baud);
    }

    // A missing control adds a non-fatal failure that names it and returns null, so the message
    // says which name was wrong.
    template <class W = QWidget> W* ctl(QWidget* win, const char* name) {
        W* w = win->findChild<W*>(name);
        if (!w) ADD_FAILURE() << "no control " << name;
        return w;
    }
    // Option 0 is "Unknown 1,2" and options 1 to 9 stand for Com 1 to Com 9, so port(i) for i of 1
    // or more means port number i.
    QRadioButton* port(int i) {
        return ctl<QRadioButton>(ec(), ("optECC(" + std::to_string(i) + ")").c_str());
    }
    // Options 0 to 6 are the rates from 300 up to 19200, and option 7 is "Unknown"; for example,
    // option 5 is 9600.
    QRadioButton* baud(int i) {
        return ctl<QRadioButton>(ec(), ("optECB(" + std::to_string(i) + ")").c_str());
    }
    QString status() { return ctl<QLabel>(ec(), "Label1")->text(); }
    // The status label shows its result through its background: the tests expect pure red after a
    // failure and pure green after a success.
    QColor statusColour() { return ctl<QLabel>(ec(), "Label1")->palette().color(QPalette::Window); }

    // RS-232, then the Establish window.
    void toEstablish() {
        open();
        ctl<QPushButton>(comm.get(), "cmd232")->click();
        ASSERT_TRUE(ec()->isVisible());
    }
    // After typing, a focus-out event is sent straight to the box. Whatever the window does when
    // the box is left then runs without moving real focus.
    void typeOtherPort(const char* text) {
        auto* box = ctl<QLineEdit>(ec(), "txtVP");
        box->selectAll();
        QTest::keyClicks(box, text);
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(box, &out);
    }
    void establish() { ctl<QPushButton>(ec(), "cmdEstablish")->click(); }
};

TEST_F(CommunicationsWindows, ControlsAndCaptions) {
    open();
    struct Caption {
        const char* name;
        const char* text;
    };
    for (auto c :
         {Caption{"lblComm", "Communications"},
          Caption{"lblType", "Serial Communications Bus Type ?"},
          Caption{"lblOne", "Is there only one Meter connected to the communications bus ?"},
          Caption{"lblInitial",
                  "Type the Meter address selected for initial communications (1-31)"}})
        EXPECT_EQ(ctl<QLabel>(comm.get(), c.name)->text(), c.text);
    for (auto c : {Caption{"cmd232", "RS-232"}, Caption{"cmd485FD", "RS-485 Full Duplex"},
                   Caption{"cmd485HD", "RS-485 Half Duplex"}, Caption{"cmdOneYes", "YES"},
                   Caption{"cmdOneNo", "NO"}})
        EXPECT_EQ(ctl<QPushButton>(comm.get(), c.name)->text(), c.text);
    EXPECT_EQ(comm->windowTitle(), "Communications");
    EXPECT_FALSE(ctl(comm.get(), "lblOne")->isVisible());
    EXPECT_FALSE(ctl(comm.get(), "cmdOneYes")->isVisible());
    EXPECT_FALSE(ctl(comm.get(), "txtInitial")->isEnabled());

    ctl<QPushButton>(comm.get(), "cmd232")->click();
    const char* portCaptions[10] = {"Unknown 1,2", "Com 1", "Com 2", "Com 3", "Com 4",
                                    "Com 5",       "Com 6", "Com 7", "Com 8", "Com 9"};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(port(i)->text(), portCaptions[i]);
        if (i > 0) {
            // Every real port option names its device in a tooltip. The fake port gives port i the
            // device "fake" followed by i.
            EXPECT_TRUE(port(i)->toolTip().contains("fake" + QString::number(i))) << i;
        }
    }
    const char* baudCaptions[8] = {"  300", "  600", " 1200", " 2400",
                                   " 4800", " 9600", "19200", "Unknown"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(baud(i)->text(), baudCaptions[i]);
    for (auto c :
         {Caption{"optProtocol(0)", "Quorin ASCII"}, Caption{"optProtocol(1)", "Modbus RTU"},
          Caption{"optProtocol(2)", "Modbus ASCII"}})
        EXPECT_EQ(ctl<QRadioButton>(ec(), c.name)->text(), c.text);
    for (auto c : {Caption{"fraECC", "Com Ports"}, Caption{"fraVCP", "Other Com Port"},
                   Caption{"fraECB", "Baud Rate"}, Caption{"fraProtocol", "Serial Protocol"}})
        EXPECT_EQ(ctl<QGroupBox>(ec(), c.name)->title(), c.text);
    for (auto c : {Caption{"cmdEstablish", "Establish"}, Caption{"cmdMMenuSC", "Main Menu"},
                   Caption{"cmdExitSC", "Exit"}, Caption{"cmdChangeAddr", "Change Address"}})
        EXPECT_EQ(ctl<QPushButton>(ec(), c.name)->text(), c.text);
    EXPECT_EQ(ctl<QLabel>(ec(), "lblMeterT")->text(), "Meter Type ");
    EXPECT_FALSE(ctl(ec(), "cmdChangeAddr")->isVisible());
    EXPECT_FALSE(ctl(ec(), "cmdMMenuSC")->isEnabled());
    // RS-232 is chosen here, so the link must not be in half-duplex mode; cmd485HD is the only
    // button that sets it.
    EXPECT_FALSE(s.link.HalfDuplex);

    // The device each port stands for is shown, not only in a tooltip.
    EXPECT_EQ(ctl<QLabel>(ec(), "lblPortDevice")->text(), "Com 2: fake2");
    port(0)->click();
    EXPECT_EQ(ctl<QLabel>(ec(), "lblPortDevice")->text(), "Com 1: fake1\nCom 2: fake2");

    // The folder holding the settings file and ports/ (beside the program,
    // or the user's configuration folder for an installed copy).
    EXPECT_EQ(ctl<QLabel>(ec(), "lblSettingsFolder")->text(),
              QString::fromStdString("Settings and ports: " + dir.path()));
}

TEST_F(CommunicationsWindows, SettingsPreselectTheChoices) {
    struct Case {
        const char* file;
        const char* title;
        // With -1, no radio button is marked, and the port number appears in the Other Com Port
        // box instead, as in the 12 and 37 cases.
        int portOption; // -1: none marked
        const char* otherPort;
        int baudOption;
        const char* fileAfter;
    } cases[] = {
        {"3112x\r\n", "Establish Communications Counter", -1, "12", 1, "3112x\r\n"},
        {"1702\r\n", "Establish Communications DPM", 2, "", 5, "15021\r\n"},
        {"", "Establish Communications DPM", 2, "", 5, "15021\r\n"},
        {"2603\r\n", "Establish Communications Weight Meter", 3, "", 6, "2603\r\n"},
        {"8637\r\n", "Establish Communications Zeblin HH", -1, "37", 6, "8637\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        dir.write("Settings.SSS", c.file);
        // Destroying the windows makes toEstablish() load the file just written instead of the
        // previous case's settings.
        comm.reset();
        toEstablish();
        EXPECT_EQ(ec()->windowTitle(), c.title);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(port(i)->isChecked(), i == c.portOption) << i;
        EXPECT_EQ(ctl<QLineEdit>(ec(), "txtVP")->text(), c.otherPort);
        EXPECT_TRUE(baud(c.baudOption)->isChecked());
        // Two rows, "1702" and the empty file, are rewritten to the default text when loaded. The
        // other rows are left byte for byte, including trailing characters such as x.
        EXPECT_EQ(dir.read("Settings.SSS"), c.fileAfter);
    }
    // None of these files, including the ones that were rewritten, raises a dialog.
    EXPECT_TRUE(fs.dialogs.shown.empty());
}

TEST_F(CommunicationsWindows, UnusableSettingsFolderTellsOnceAndRunsOnTheDefault) {
    // A folder that does not exist: loading fails, and the window falls back to the default
    // choices.
    s.appFolder = dir.file("missing");
    toEstablish();
    ec()->resize(ec()->width() + 40, ec()->height()); // every size change loads again
    ec()->resize(ec()->width() + 40, ec()->height());
    // Each resize reloads and fails again, yet the operator hears about it only once.
    EXPECT_EQ(fs.dialogs.shown.size(), 1u);
    EXPECT_TRUE(port(2)->isChecked());
    EXPECT_TRUE(baud(5)->isChecked());
    // The default settings line is held in memory even though it could not be saved.
    EXPECT_EQ(s.settings.SettingsLine, "15021");
}

// What a failed Establish shows, by what was chosen (the order of the
// attempts is the routine's, tested with it).
TEST_F(CommunicationsWindows, FailureDisplayNamesWhatWasTried) {
    struct Case {
        const char* saved;
        int portOption;
        int baudOption;
        std::vector<int> missingPorts;
        const char* status;
    } cases[] = {
        {"15021\r\n", 0, 7, {}, " Communication Failed - Both Ports failed at All Baud Rates"},
        {"15021\r\n", 0, 7, {2}, " Communication Failed - Both Ports failed at All Baud Rates"},
        {"15051\r\n", 0, 5, {}, " Communication Failed - Both Ports failed at Baud = 9600"},
        {"15021\r\n", 2, 7, {}, " Communication Failed - Port 2 failed at All Baud Rates"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        dir.write("Settings.SSS", c.saved);
        fs.port.missingPorts = c.missingPorts;
        milestones.clear();
        comm.reset();
        toEstablish();
        port(c.portOption)->click();
        baud(c.baudOption)->click();
        establish();

        EXPECT_FALSE(fs.port.opens.empty());
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(statusColour(), QColor(255, 0, 0));
        EXPECT_TRUE(ctl(ec(), "cmdEstablish")->isEnabled());
        EXPECT_FALSE(ctl(ec(), "cmdMMenuSC")->isEnabled());
        EXPECT_FALSE(ctl(ec(), "cmdChangeAddr")->isVisible());
        EXPECT_EQ(milestones, std::vector<Milestone>{Milestone::LinkFailed});
        // The file is compared with the text the case wrote, so any save during the scan would
        // show up here.
        EXPECT_EQ(dir.read("Settings.SSS"), c.saved) << "a failure saves nothing";
        // The scan must release the link when it ends, or a later exchange or Establish would be
        // refused.
        EXPECT_FALSE(linkIsBusy(s));
    }
}

TEST_F(CommunicationsWindows, OtherComPortSuccessSavesAndOffersTheMainMenu) {
    dir.write("Settings.SSS", "15021z\r\n");
    // The meter answers only on port 12, as family 2 at address 3, at 9600.
    meterOn(12, 2, 3, 9600);
    toEstablish();
    typeOtherPort("12");
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(port(i)->isChecked());
    EXPECT_EQ(ctl<QLabel>(ec(), "lblPortDevice")->text(), "Com 12: fake12");
    establish();

    // A port typed into the box is tried once, at the marked rate, with no scan.
    EXPECT_EQ(fs.port.opens, (Opens{{12, "9600,n,8,1"}}));
    EXPECT_EQ(status(), " Communication Established on Com 12, Baud = 9600, Address = 3");
    EXPECT_EQ(statusColour(), QColor(0, 255, 0));
    EXPECT_EQ(ctl<QLabel>(ec(), "lblMType")->text(), " Weight Meter");
    EXPECT_TRUE(ctl(ec(), "cmdMMenuSC")->isEnabled());
    EXPECT_FALSE(ctl(ec(), "cmdEstablish")->isEnabled());
    EXPECT_EQ(milestones, std::vector<Milestone>{Milestone::LinkEstablished});
    // After the success the first part of the file changes while the trailing z stays, so unknown
    // characters after the settings survive a save.
    EXPECT_EQ(dir.read("Settings.SSS"), "25121z\r\n");
    EXPECT_TRUE(fs.port.isOpen());

    // Main Menu hides the communications window but leaves the port open for the main menu to use.
    ctl<QPushButton>(ec(), "cmdMMenuSC")->click();
    EXPECT_EQ(mainMenus, 1);
    EXPECT_FALSE(comm->isVisible());
    EXPECT_TRUE(fs.port.isOpen()) << "the main menu goes on with the open link";
}

// The scan marks the port and rate it tries: after a success they show what worked.
TEST_F(CommunicationsWindows, SuccessAfterScanningShowsTheWorkingPortAndRate) {
    dir.write("Settings.SSS", "3112x\r\n");
    meterOn(1, 3, 0, 19200);
    toEstablish();
    port(0)->click();
    baud(7)->click();
    establish();
    EXPECT_EQ(status(), " Communication Established on Com 1, Baud = 19200, Address = 0");
    // The scan marked each port and rate as it tried them; after success the marks stay on the
    // pair that answered, Com 1 at 19200.
    EXPECT_TRUE(baud(6)->isChecked());
    EXPECT_TRUE(port(1)->isChecked());
}

TEST_F(CommunicationsWindows, MultiDropFailureOffersChangeAddress) {
    meterOn(1, 1, 20, 9600);
    open();
    // Choosing RS-485 shows the one-meter question and hides the other bus buttons.
    ctl<QPushButton>(comm.get(), "cmd485FD")->click();
    EXPECT_TRUE(ctl(comm.get(), "lblOne")->isVisible());
    EXPECT_FALSE(ctl(comm.get(), "cmd232")->isVisible());
    EXPECT_FALSE(ctl(comm.get(), "cmd485HD")->isVisible());
    ctl<QPushButton>(comm.get(), "cmdOneNo")->click();
    // NO means several meters share the bus, so an address must be typed.
    EXPECT_TRUE(s.meter.MultiDrop);
    auto* address = ctl<QLineEdit>(comm.get(), "txtInitial");
    ASSERT_TRUE(address->isVisible());

    // Outside 1-31: refused, the box emptied, no window.
    QTest::keyClicks(address, "32");
    QTest::keyClick(address, Qt::Key_Return);
    EXPECT_EQ(address->text(), "");
    EXPECT_FALSE(ec()->isVisible());

    QTest::keyClicks(address, "20");
    QTest::keyClick(address, Qt::Key_Return);
    ASSERT_TRUE(ec()->isVisible());
    // Addresses above 9 are kept as one letter, as the expected values in this file show: 10 gives
    // A, 20 gives K and 31 gives V.
    EXPECT_EQ(s.meter.MeterAddr, "K");

    port(1)->click();
    baud(2)->click();
    establish();
    // With port 1 and 1200 chosen, exactly one attempt is made.
    EXPECT_EQ(fs.port.opens, (Opens{{1, "1200,n,8,1"}}));
    EXPECT_EQ(status(), " Communication Failed - Port 1 failed at Baud = 1200, Address = 4.");
    auto* change = ctl<QPushButton>(ec(), "cmdChangeAddr");
    EXPECT_TRUE(change->isVisible());
    EXPECT_TRUE(change->isEnabled());

    // Back to the address question as it was left; the port is closed.
    change->click();
    EXPECT_FALSE(ec()->isVisible());
    EXPECT_FALSE(fs.port.isOpen());
    EXPECT_TRUE(comm->isVisible());
    EXPECT_TRUE(ctl(comm.get(), "lblOne")->isVisible());
    EXPECT_TRUE(address->isVisible());
    EXPECT_TRUE(address->isEnabled());

    address->clear();
    QTest::keyClicks(address, "5");
    QTest::keyClick(address, Qt::Key_Return);
    ASSERT_TRUE(ec()->isVisible());
    EXPECT_EQ(s.meter.MeterAddr, "5");
    // Coming back with a new address clears the old failure message and hides Change Address
    // again.
    EXPECT_EQ(status(), "");
    EXPECT_FALSE(ctl(ec(), "cmdChangeAddr")->isVisible());
}

TEST_F(CommunicationsWindows, EstablishIsRefusedWhileTheLinkIsBusy) {
    toEstablish();
    {
        // The guard marks the link busy only while this block lasts. Both the button and a direct
        // call must be refused while it is held, and it is released before the checks.
        LinkBusy other(s); // an exchange or its pause in progress elsewhere
        establish();
        ec()->establish();
    }
    // Being refused means nothing is opened or written and no status is shown.
    EXPECT_TRUE(fs.port.opens.empty());
    EXPECT_TRUE(fs.port.writes.empty());
    EXPECT_EQ(status(), "");
}

TEST_F(CommunicationsWindows, WindowStaysLiveButUnchangedDuringTheScan) {
    toEstablish();
    port(0)->click();
    baud(7)->click();
    // While the scan waits: press Establish again, resize the window (which
    // would reload the settings) and try the direct open.
    int pokes = 0;
    // Runs every time the scan yields. On the fourth yield it tries, all at once, each way the
    // window could be re-entered: Establish again, a resize (which reloads settings), a direct
    // open and Main Menu.
    fs.pump.onYield = [&] {
        if (pokes++ != 3) return;
        ec()->establish();
        ec()->resize(ec()->width() + 40, ec()->height());
        s.meter.DirectOpen = true;
        ec()->directOpen();
        ctl<QPushButton>(ec(), "cmdMMenuSC")->click();
    };
    establish();
    fs.pump.onYield = nullptr;

    // The expected opens are exactly two plain passes, port 2 and then port 1, each starting at
    // 9600. Any extra open, settings reload or main-menu call caused by the pokes would break
    // this.
    const std::vector<std::string> order{"9600", "19200", "300", "600", "1200", "2400", "4800"};
    Opens expected = ratesOn(2, order);
    for (auto& o : ratesOn(1, order))
        expected.push_back(o);
    EXPECT_EQ(fs.port.opens, expected);
    EXPECT_EQ(mainMenus, 0);
    EXPECT_EQ(status(), " Communication Failed - Both Ports failed at All Baud Rates");
}

TEST_F(CommunicationsWindows, ExitDuringTheScanEndsItAfterTheAttempt) {
    toEstablish();
    port(0)->click();
    baud(7)->click();
    fs.pump.onYield = [&] {
        // Exit is pressed while the third attempt is in progress. That attempt is the last: no
        // fourth open follows, and the port ends up closed.
        if (fs.port.opens.size() == 3) ctl<QPushButton>(ec(), "cmdExitSC")->click();
    };
    establish();
    fs.pump.onYield = nullptr;
    EXPECT_EQ(fs.port.opens.size(), 3u);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(fs.port.isOpen());
}

TEST_F(CommunicationsWindows, ExitClosesTheLinkAndQuits) {
    toEstablish();
    // Nothing sits behind port 2 here, yet the port is left open after this single definite
    // attempt. Exit has to close it.
    establish();
    ASSERT_TRUE(fs.port.isOpen());
    ctl<QPushButton>(ec(), "cmdExitSC")->click();
    EXPECT_FALSE(fs.port.isOpen());
    EXPECT_EQ(quits, 1);
}

TEST_F(CommunicationsWindows, RightClickOnYesThenEstablishOpensDirectly) {
    open();
    ctl<QPushButton>(comm.get(), "cmd485HD")->click();
    EXPECT_TRUE(s.link.HalfDuplex);
    // A right click on YES, unlike a left click, sets up a direct open at address 0 with the
    // Counter family.
    QTest::mouseClick(ctl(comm.get(), "cmdOneYes"), Qt::RightButton);
    ASSERT_TRUE(ec()->isVisible());
    EXPECT_TRUE(s.meter.DirectOpen);
    EXPECT_EQ(s.meter.MeterAddr, "0");
    EXPECT_EQ(s.meter.family(), Family::Counter);

    // Taken after Unknown is chosen, so the check below shows the direct open at 9600 leaves the
    // character time as it was.
    baud(7)->click(); // "Unknown" has no rate: 9600 is used
    const auto charTime = s.link.CharTime;
    // A right click on Establish opens the port without a scan, writes nothing and leaves RTS off.
    // It goes straight to the main menu and saves nothing.
    QTest::mouseClick(ctl(ec(), "cmdEstablish"), Qt::RightButton);
    EXPECT_EQ(fs.port.opens, (Opens{{2, "9600,n,8,1"}}));
    EXPECT_TRUE(fs.port.isOpen());
    EXPECT_FALSE(fs.port.rts());
    EXPECT_TRUE(fs.port.writes.empty()) << "nothing is sent";
    EXPECT_EQ(mainMenus, 1);
    EXPECT_EQ(s.link.CharTime, charTime);
    EXPECT_EQ(dir.read("Settings.SSS"), "15021\r\n");
}

TEST_F(CommunicationsWindows, DirectOpenOnAMissingPortShowsTheFailure) {
    fs.port.missingPorts = {4};
    open();
    ctl<QPushButton>(comm.get(), "cmd485FD")->click();
    // The FD bus this time: the direct open is the same on either RS-485 choice.
    QTest::mouseClick(ctl(comm.get(), "cmdOneYes"), Qt::RightButton);
    port(4)->click();
    QTest::mouseClick(ctl(ec(), "cmdEstablish"), Qt::RightButton);
    // A port that cannot be opened must not lead on to the main menu. PortFail records the
    // failure, and the device label explains it.
    EXPECT_EQ(mainMenus, 0);
    EXPECT_TRUE(s.meter.PortFail);
    EXPECT_EQ(status(), " Communication Failed - Port 4 failed at Baud = 9600");
    EXPECT_EQ(ctl<QLabel>(ec(), "lblPortDevice")->text(), "Com 4: fake4\nPort 4 cannot be opened.");
}

// A port that cannot be opened says why under the device it stands for,
// after Establish and after the direct open alike.
TEST_F(CommunicationsWindows, APortThatCannotBeOpenedSaysWhy) {
    fs.port.missingPorts = {4};
    toEstablish();
    port(4)->click();
    baud(5)->click();
    establish();
    EXPECT_EQ(status(), " Communication Failed - Port 4 failed at Baud = 9600");
    EXPECT_EQ(ctl<QLabel>(ec(), "lblPortDevice")->text(), "Com 4: fake4\nPort 4 cannot be opened.");

    // A port that opens shows its device alone again.
    meterOn(2, 1, 0, 9600);
    port(2)->click();
    establish();
    EXPECT_EQ(ctl<QLabel>(ec(), "lblPortDevice")->text(), "Com 2: fake2");
}

TEST_F(CommunicationsWindows, LeftClickAfterTheRightClickOnYesOpensDirectlyThenEstablishes) {
    meterOn(2, 3, 0, 9600);
    // With this set, the main-menu hook hides the windows the way the real menu does, which checks
    // that the scan still runs after that.
    mainMenuHides = true;
    open();
    ctl<QPushButton>(comm.get(), "cmd485FD")->click();
    QTest::mouseClick(ctl(comm.get(), "cmdOneYes"), Qt::RightButton);
    ASSERT_TRUE(ec()->isVisible());
    // The window has to be active again, because the right click on YES led to a window change.
    QApplication::setActiveWindow(ec());
    QTest::mouseClick(ctl(ec(), "cmdEstablish"), Qt::LeftButton);

    EXPECT_EQ(mainMenus, 1);
    // Two opens of the same port: the first is the direct open that the earlier right click set
    // up, and the second is the Establish scan, whose first write is the wake-up.
    EXPECT_EQ(fs.port.opens, (Opens{{2, "9600,n,8,1"}, {2, "9600,n,8,1"}}));
    ASSERT_FALSE(fs.port.writes.empty());
    EXPECT_EQ(fs.port.writes[0].bytes, "***************0A1\r");
    EXPECT_EQ(status(), " Communication Established on Com 2, Baud = 9600, Address = 0");
}

// Where the keyboard goes after each step of the two windows.
TEST_F(CommunicationsWindows, FocusRules) {
    meterOn(1, 1, 0, 9600);
    open();
    ctl<QPushButton>(comm.get(), "cmd485HD")->click();
    EXPECT_EQ(comm->focusWidget(), ctl(comm.get(), "cmdOneYes")) << "the bus question";
    ctl<QPushButton>(comm.get(), "cmdOneNo")->click();
    auto* address = ctl<QLineEdit>(comm.get(), "txtInitial");
    EXPECT_EQ(comm->focusWidget(), address) << "the address box";
    QTest::keyClicks(address, "99");
    QTest::keyClick(address, Qt::Key_Return);
    // After a refused address, focus goes back to the one-meter question, not to the emptied box.
    EXPECT_EQ(comm->focusWidget(), ctl(comm.get(), "cmdOneNo")) << "a refused address";

    // Several meters, none at address 3: Change Address is offered.
    address->clear();
    QTest::keyClicks(address, "3");
    QTest::keyClick(address, Qt::Key_Return);
    port(2)->click();
    baud(5)->click();
    establish();
    EXPECT_EQ(ec()->focusWidget(), ctl(ec(), "cmdChangeAddr")) << "multi-drop failure";

    // A single meter that does not answer: Establish again.
    comm.reset();
    s.meter.MultiDrop = false;
    toEstablish();
    port(3)->click();
    establish();
    EXPECT_EQ(ec()->focusWidget(), ctl(ec(), "cmdEstablish")) << "failure";
    // After a failure, Main Menu must not be the default button, or Return would leave with no
    // link.
    EXPECT_FALSE(ctl<QPushButton>(ec(), "cmdMMenuSC")->isDefault());

    // Found: on to the main menu.
    port(1)->click();
    establish();
    EXPECT_EQ(status(), " Communication Established on Com 1, Baud = 9600, Address = 0");
    EXPECT_EQ(ec()->focusWidget(), ctl(ec(), "cmdMMenuSC")) << "success";
}

// Only one or two digits make an address; 5.5 and 1e1 would pass a range
// check on their value and then talk to address 0. A refused address says
// why, and what is allowed.
TEST_F(CommunicationsWindows, AddressBoxTakesOnlyDigits) {
    open();
    ctl<QPushButton>(comm.get(), "cmd485FD")->click();
    ctl<QPushButton>(comm.get(), "cmdOneNo")->click();
    auto* address = ctl<QLineEdit>(comm.get(), "txtInitial");
    // Each entry is refused: forms that are not plain digits, values with a leading zero or more
    // than two digits, values outside 1 to 31, and an empty box.
    for (const char* typed : {"5.5", "1e1", "032", "1 2", "0", "-3", "32", "99", ""}) {
        SCOPED_TRACE(typed);
        address->clear();
        fs.dialogs.shown.clear();
        // Reset before each entry, so any change to the stored address would show.
        s.meter.MeterAddr = "7";
        QTest::keyClicks(address, typed);
        QTest::keyClick(address, Qt::Key_Return);
        EXPECT_EQ(address->text(), "");
        EXPECT_FALSE(ec()->isVisible());
        EXPECT_EQ(s.meter.MeterAddr, "7");
        ASSERT_EQ(fs.dialogs.shown.size(), 1u);
        EXPECT_EQ(fs.dialogs.shown[0].text,
                  "The Meter address must be a whole number from 1 to 31.");
        EXPECT_EQ(fs.dialogs.shown[0].title, "Error");
    }
    fs.dialogs.shown.clear();
    QTest::keyClicks(address, "31");
    QTest::keyClick(address, Qt::Key_Return);
    EXPECT_TRUE(ec()->isVisible());
    // Address 31 is stored as V, following the same letter scheme as 10 (A) and 20 (K).
    EXPECT_EQ(s.meter.MeterAddr, "V");
    EXPECT_TRUE(fs.dialogs.shown.empty());
}

// "10 " is meter 10: the blank the box allows does not turn it into address
// 0, which both meters on this bus would answer.
TEST_F(CommunicationsWindows, BlankAfterTheTypedAddressStillAddressesThatMeter) {
    for (int address : {10, 2}) {
        sim::MeterConfig cfg;
        cfg.family = 1;
        cfg.address = address;
        cfg.baud = 9600;
        sim.addMeter(cfg);
    }
    // Both meters answer behind port 1, so a wrong address would be caught by the wrong meter
    // answering or by both of them answering.
    gate = std::make_unique<PortGate>(fs.port, sim, 1);
    open();
    ctl<QPushButton>(comm.get(), "cmd485FD")->click();
    ctl<QPushButton>(comm.get(), "cmdOneNo")->click();
    auto* address = ctl<QLineEdit>(comm.get(), "txtInitial");
    QTest::keyClicks(address, "10 ");
    QTest::keyClick(address, Qt::Key_Return);
    ASSERT_TRUE(ec()->isVisible());
    EXPECT_EQ(s.meter.MeterAddr, "A");

    port(1)->click();
    baud(5)->click();
    establish();
    // Every command after the wake-up carries A, the stored form of 10. None falls back to 0.
    EXPECT_EQ(sim.commandTexts(), (Lines{"***************AA1", "*AJ132", "*AX16D"}));
    EXPECT_EQ(status(), " Communication Established on Com 1, Baud = 9600, Address = A");
}

// Exit during the scan: the attempt in progress unwinds at once and the
// program ends well within a second.
TEST_F(CommunicationsWindows, ExitDuringTheScanEndsPromptly) {
    toEstablish();
    port(0)->click();
    baud(7)->click();
    // A time on the fake clock, set at the moment Exit is pressed, which is while the scan waits
    // for the reply to its address request.
    std::int64_t exitAt = -1;
    fs.pump.onYield = [&] {
        if (exitAt < 0 && !fs.port.writes.empty() && fs.port.writes.back().bytes == "*0J132\r") {
            exitAt = fs.clock.nowUs();
            ctl<QPushButton>(ec(), "cmdExitSC")->click();
        }
    };
    establish();
    fs.pump.onYield = nullptr;
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(fs.port.opens.size(), 1u);
    EXPECT_FALSE(fs.port.isOpen());
    // 100000 microseconds is a tenth of a second on the fake clock. The attempt must stop waiting
    // for its reply as soon as Exit is seen.
    EXPECT_LT(fs.clock.nowUs() - exitAt, 100'000);
    EXPECT_EQ(fs.port.writes.back().bytes, "*0J132\r") << "nothing sent after Exit";
}

// The direct open times the half-duplex turn-around for the rate it opened.
TEST_F(CommunicationsWindows, DirectOpenSetsTheCharacterTime) {
    open();
    ctl<QPushButton>(comm.get(), "cmd485HD")->click();
    QTest::mouseClick(ctl(comm.get(), "cmdOneYes"), Qt::RightButton);
    // Set to a value no rate would give, so the check below can only pass if the direct open wrote
    // the character time itself.
    s.link.CharTime = 1;
    baud(0)->click();
    QTest::mouseClick(ctl(ec(), "cmdEstablish"), Qt::RightButton);
    EXPECT_EQ(fs.port.opens, (Opens{{2, "300,n,8,1"}}));
    // At 300 baud the direct open sets the character time to 33, so half-duplex turn-around
    // follows the rate that was actually opened.
    EXPECT_EQ(s.link.CharTime, 33);
}

} // namespace
