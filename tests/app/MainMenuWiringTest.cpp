// The real main menu, wired as the program wires it, against the simulated
// meter on fake time: what its entries put on the wire, a second command
// during a read, and Exit from inside every kind of wait.

#include "app/Shell.h"
#include "app/frmMMenuP.h"
#include "link/frmComm.h"
#include "link/frmEC.h"

#include "FakeSession.h"
#include "SimMeterPeer.h"
#include "TestApp.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace {

std::string hex4(unsigned v) {
    const char* d = "0123456789ABCDEF";
    return {d[(v >> 12) & 15], d[(v >> 8) & 15], d[(v >> 4) & 15], d[v & 15]};
}

// The program from the main menu on: the shell with its real main menu,
// a DPM at address 0 on the line at 9600 baud.
struct Program {
    FakeSession fs;
    Session& s = fs.s;
    SimMeterPeer peer;
    Shell shell{s, fs.printer};
    frmMMenuP& menu = shell.mainMenu();
    int ends = 0;

    Program() {
        fs.port.setPeer(&peer);
        peer.attachPort(&fs.port);
        sim::MeterConfig cfg;
        cfg.family = 1;
        peer.addMeter(cfg);
        shell.endApplication = [this] {
            EXPECT_FALSE(fs.port.isOpen()) << "the port closes before the end";
            ++ends;
        };
        s.meter.MeterType = 1;
        s.meter.MeterTypeName = " DPM";
        s.meter.MeterAddr = "0";
        EXPECT_TRUE(fs.port.open(2, "9600,n,8,1"));
        s.link.CharTime = 1;
        menu.show();
    }
    ~Program() {
        for (QWidget* w : QApplication::topLevelWidgets())
            w->hide();
    }
};

class Wiring : public ::testing::Test {
  protected:
    std::vector<std::string> commands() const {
        std::vector<std::string> out;
        for (const auto& l : p.peer.commands())
            out.push_back(l.text);
        return out;
    }
    void choose(const char* entry) { p.menu.action(entry)->trigger(); }
    // Runs `what` `afterMs` from now, from inside whatever wait is then in progress.
    void after(std::int64_t afterMs, std::function<void()> what) {
        p.fs.clock.schedule(p.fs.clock.nowUs() + afterMs * 1000, std::move(what));
    }

    QtAppFirst qt;
    Program p;
};

TEST_F(Wiring, EntriesPutTheirCommandsOnTheWire) {
    const std::uint16_t config = p.peer.meter(0).nv[0x15];
    const std::string probe = "*0W1151" + hex4(config).substr(1);
    const struct {
        const char* entry;
        std::vector<std::string> wire;
    } cases[] = {
        {"mnuGet", {"*0XU1D", "*0X26D", "*0G130", probe, "*0G1DE", "*0W115" + hex4(config)}},
        {"mnuMainNVM", {"*0X110", "*0XZ22", "*0XT3F", "*0X26D"}},
        {"mnuRAM", {"*0GZ42", "*0GZ65", "*0GQ7F"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        p.peer.bus().forgetCommands();
        choose(c.entry);
        EXPECT_EQ(commands(), c.wire);
        EXPECT_EQ(p.peer.meter(0).nv[0x15], config) << "the stored word is back as it was";
    }
}

TEST_F(Wiring, ASecondCommandDuringAReadIsRefused) {
    for (const char* second : {"mnuGet", "mnuRAM", "mnuMainNVM"}) {
        SCOPED_TRACE(second);
        p.peer.bus().forgetCommands();
        bool chosen = false;
        after(1500, [&] {
            chosen = true;
            choose(second);
        });
        choose("mnuMainNVM");
        EXPECT_TRUE(chosen) << "chosen while the table was being read";
        EXPECT_EQ(commands(), (std::vector<std::string>{"*0X110", "*0XZ22", "*0XT3F", "*0X26D"}));
    }
    // Once the read is over, the next command runs.
    p.peer.bus().forgetCommands();
    choose("mnuRAM");
    EXPECT_EQ(commands().size(), 3u);
}

// Exit (or the close box) from inside each wait of the main menu's work
// ends the program at once: the exchange unwinds without sending anything
// more, every window goes (the meter-type window and a table window busy
// with its read too), the port closes, and nothing spins meanwhile.
TEST(ExitFromAWait, EndsTheProgramPromptly) {
    ensureQtApp();
    const struct {
        const char* what;
        const char* entry;
        std::int64_t exitAtMs; // from the start of the command
        bool closeBox;
        bool meterTypeOffered;
    } cases[] = {
        {"Get Setup, waiting for the first reply", "mnuGet", 10, false, false},
        {"Get Setup, in the pause after a reply", "mnuGet", 1500, false, true},
        {"Get Setup, after the probe write", "mnuGet", 3400, true, false},
        {"main table, in its first pause", "mnuMainNVM", 500, false, true},
        {"main table, waiting for a block", "mnuMainNVM", 1010, true, false},
        {"RAM table, in a pause between blocks", "mnuRAM", 1500, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Program p;
        if (c.meterTypeOffered) p.s.offerMeterType();

        const std::int64_t exitAtUs = p.fs.clock.nowUs() + c.exitAtMs * 1000;
        int yieldsAtExit = -1;
        p.fs.clock.schedule(exitAtUs, [&] {
            yieldsAtExit = p.fs.pump.yields;
            if (c.closeBox)
                p.menu.close();
            else
                p.menu.action("mnuExit")->trigger();
        });
        const size_t writesBefore = p.fs.port.writes.size();
        p.menu.action(c.entry)->trigger();

        ASSERT_GE(yieldsAtExit, 0) << "Exit came during the command";
        EXPECT_EQ(p.ends, 1);
        EXPECT_TRUE(p.s.link.ending);
        EXPECT_FALSE(p.fs.port.isOpen());
        EXPECT_LT(p.fs.clock.nowUs() - exitAtUs, 1'000'000) << "the command ended promptly";
        EXPECT_LT(p.fs.pump.yields - yieldsAtExit, 20) << "no loop went on waiting";
        for (size_t i = writesBefore; i < p.fs.port.writes.size(); ++i)
            EXPECT_LE(p.fs.port.writes[i].atUs, exitAtUs)
                << "sent after Exit: " << p.fs.port.writes[i].bytes;
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString() << " still shown";
    }
}

// Exit during the Establish scan, in the program's own arrangement of the
// windows: the scan unwinds and every window goes.
TEST(ExitFromAWait, DuringTheScanEndsEverything) {
    ensureQtApp();
    FakeSession other; // no meter: every attempt waits out its time-out
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::ofstream(dir.filePath("Settings.SSS").toStdString()) << "15021\r\n";
    other.s.appFolder = dir.path().toStdString();
    Shell shell2(other.s, other.printer);
    int ended = 0;
    shell2.endApplication = [&] { ++ended; };
    frmComm comm(other.s, shell2.linkHooks());
    comm.show();
    comm.findChild<QPushButton*>("cmd232")->click();
    frmEC* ec = comm.establishWindow();
    ASSERT_TRUE(ec->isVisible());
    ec->findChild<QRadioButton*>("optECC(0)")->click();
    ec->findChild<QRadioButton*>("optECB(7)")->click();

    const std::int64_t exitAtUs = other.clock.nowUs() + 3'200'000; // in the second attempt
    int yieldsAtExit = -1;
    other.clock.schedule(exitAtUs, [&] {
        yieldsAtExit = other.pump.yields;
        ec->findChild<QPushButton*>("cmdExitSC")->click();
    });
    ec->findChild<QPushButton*>("cmdEstablish")->click();

    ASSERT_GE(yieldsAtExit, 0) << "Exit came during the scan";
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(other.s.link.ending);
    EXPECT_FALSE(other.port.isOpen());
    EXPECT_LT(other.clock.nowUs() - exitAtUs, 1'000'000);
    EXPECT_LT(other.pump.yields - yieldsAtExit, 20);
    EXPECT_FALSE(comm.isVisible());
    EXPECT_FALSE(ec->isVisible());
    EXPECT_FALSE(shell2.mainMenu().isVisible());
}

} // namespace
