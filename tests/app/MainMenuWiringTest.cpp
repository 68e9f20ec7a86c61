// The real main menu, wired as the program wires it, against the simulated
// meter on fake time: what its entries put on the wire, a second command
// during a read, and Exit from inside every kind of wait.

#include "app/Shell.h"
#include "app/ui/MainMenuWindow.h"
#include "app/ui/MeterTypeWindow.h"
#include "link/Transport.h"
#include "link/ui/CommunicationsWindow.h"
#include "link/ui/EstablishWindow.h"
#include "nvmfiles/NvmFiles.h"

#include "FakeSession.h"
#include "Hex.h"
#include "MainMenuFixture.h"
#include "TempFolder.h"
#include "TestApp.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>

using namespace app;
using namespace meterlink;

namespace {

// The program from the main menu on: the shell with its real main menu,
// a DPM at `address` on the line at 9600 baud.
struct Program : MainMenuFixture {
    explicit Program(int address = 0) {
        connect(1, address);
        EXPECT_TRUE(fs.port.isOpen());
        shell->endApplication = [this] {
            EXPECT_FALSE(fs.port.isOpen()) << "the port closes before the end";
            ++ends;
        };
        menu.show();
    }
};

class Wiring : public ::testing::Test {
  protected:
    std::vector<std::string> commands() const { return p.heard(); }
    void choose(const char* entry) { p.choose(entry); }
    // Runs `what` `afterMs` from now, from inside whatever wait is then in progress.
    void after(std::int64_t afterMs, std::function<void()> what) {
        p.fs.clock.schedule(p.fs.clock.nowUs() + afterMs * 1000, std::move(what));
    }

    Program p;
};

// How many listen to an action's triggered signal (QObject keeps the count
// to itself; a pointer to the member, taken in a subclass, may read it).
struct TriggeredListeners : QObject {
    static int of(QAction& a) {
        const auto count = &TriggeredListeners::receivers;
        return (a.*count)(SIGNAL(triggered(bool)));
    }
};

TEST(EveryEntry, StandsInItsMenuUnderItsOwnNameAndIsWired) {
    std::set<std::string> names;
    for (const MenuRow& m : kMenus)
        EXPECT_TRUE(names.insert(m.name).second) << m.name << " is named twice";
    for (const MenuEntryRow& e : kMenuEntries)
        EXPECT_TRUE(names.insert(e.name).second) << e.name << " is named twice";

    MainMenuFixture p; // wired by the shell, as the program wires it
    for (std::size_t i = 0; i < kMenuEntryCount; ++i) {
        const auto entry = static_cast<MenuEntry>(i);
        const MenuEntryRow& row = kMenuEntries[i];
        SCOPED_TRACE(row.name);
        QAction& a = p.menu.action(entry);
        EXPECT_EQ(p.menu.findChildren<QAction*>(row.name), QList<QAction*>{&a});
        QObject* in = row.menu == Menu::Bar ? static_cast<QObject*>(p.menu.menuBar())
                                            : &p.menu.menu(row.menu);
        EXPECT_EQ(a.associatedObjects(), QList<QObject*>{in});

        // The menu listens to each of its actions; the entry's feature must too.
        QAction bare;
        for (QObject* o : a.associatedObjects())
            static_cast<QWidget*>(o)->addAction(&bare);
        EXPECT_GT(TriggeredListeners::of(a), TriggeredListeners::of(bare))
            << "choosing it does nothing";
        for (QObject* o : a.associatedObjects())
            static_cast<QWidget*>(o)->removeAction(&bare);
    }
}

TEST_F(Wiring, EntriesPutTheirCommandsOnTheWire) {
    const std::uint16_t config = p.peer.meter(0).nv[0x15];
    const std::string probe = "*0W1151" + hex4(config).substr(1);
    const struct {
        const char* entry;
        std::vector<std::string> wire;
    } cases[] = {
        {"mnuGet",
         {"*0XU1D", "*0X26D", "*0G130", probe, "*0G1DE", "*0W115" + hex4(config), "*0X115"}},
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
    TempFolder dir;
    ASSERT_TRUE(std::filesystem::is_directory(dir.path()));
    std::ofstream(dir.file("Settings.SSS")) << "15021\r\n";
    other.s.appFolder = dir.path();
    Shell shell2(other.s, other.printer);
    int ended = 0;
    shell2.endApplication = [&] { ++ended; };
    CommunicationsWindow comm(other.s, shell2.linkHooks());
    comm.show();
    comm.findChild<QPushButton*>("cmd232")->click();
    EstablishWindow* ec = comm.establishWindow();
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

// Every way out of the program ends it the same way: a write owed to the
// meter goes out, a meter streaming its readings is stopped, the port
// closes, and the program ends.
TEST(EveryWayOut, QuitOnTheMeterTypeWindowEndsAsExitDoes) {
    ensureQtApp();
    const struct {
        const char* what;
        const char* entry;
        std::int64_t quitAtMs;
        const char* lastOnWire; // after "*0"
    } cases[] = {
        // 3.4 s into Get Setup the probe word is in the meter.
        {"Get Setup, after the probe write", "mnuGet", 3400, "W115"},
        {"List, streaming", "mnuList", 1500, "A1"},
        {"Display, streaming", "mnuDisplay", 1500, "A1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Program p;
        const std::uint16_t config = p.peer.meter(0).nv[0x15];
        p.s.offerMeterType();
        bool quit = false;
        p.fs.clock.schedule(p.fs.clock.nowUs() + c.quitAtMs * 1000, [&] {
            quit = true;
            p.shell->meterTypeOffer().cmdQuit->click();
        });
        p.menu.action(c.entry)->trigger();
        // The reading windows do not wait: let fake time run to the Quit.
        while (!quit)
            WaitMs(p.s, 100);

        EXPECT_EQ(p.ends, 1);
        EXPECT_FALSE(p.fs.port.isOpen());
        p.fs.clock.advanceMs(50); // the line carries the last command out
        p.fs.port.readAll();      // and the meter acts on it
        const auto& cmds = p.peer.commands();
        ASSERT_FALSE(cmds.empty());
        EXPECT_EQ(cmds.back().text.substr(0, 2 + std::strlen(c.lastOnWire)),
                  std::string("*0") + c.lastOnWire);
        EXPECT_EQ(p.peer.meter(0).nv[0x15], config) << "the stored word is back as it was";
        EXPECT_FALSE(p.peer.meter(0).continuousOn()) << "the meter still streams";
    }
}

// A transfer into the meter is not cut short by Exit unless the operator
// says so: stopping after it (the default) lets it finish and then ends
// the program by itself; stopping now ends at once with the meter partly
// written; Cancel keeps the program running.
// An image file whose block b holds the words 0x1000 * (b + 1) + w.
void writeImageFile(const std::string& file) {
    std::ofstream out(file, std::ios::binary);
    for (std::size_t b = 0; b < 5; ++b) {
        std::string block;
        const unsigned words = b == 4 ? 33 : 32;
        for (unsigned w = 0; w < words; ++w)
            block += hex4(0x1000 * unsigned(b + 1) + w);
        out << block << "\r\n";
    }
}

// Runs File to Meter on `file` from the file-name box.
void fileToMeterFromTheBox(Program& p, const std::string& file) {
    p.menu.action("mnuFile2Meter")->trigger();
    p.menu.txtFileName()->setText(QString::fromStdString(file));
    QTest::keyClick(p.menu.txtFileName(), Qt::Key_Return);
}

// When each block write went out on the wire.
std::vector<std::int64_t> blockWriteTimes(const Program& p) {
    std::vector<std::int64_t> at;
    for (const auto& w : p.fs.port.writes)
        if (w.bytes.rfind("*1W", 0) == 0) at.push_back(w.atUs);
    return at;
}

TEST(EveryWayOut, ExitDuringFileToMeterAsksFirst) {
    ensureQtApp();
    TempFolder dir;
    ASSERT_TRUE(std::filesystem::is_directory(dir.path()));
    const std::string file = dir.file("image.nvm");
    writeImageFile(file);
    const struct {
        const char* what;
        int choice; // 0 after the transfer, 1 now, 2 cancel
        bool closeBox;
        std::size_t blocksSent;
        int ends;
    } cases[] = {
        {"stop after the transfer", 0, false, 5, 1},
        {"stop after the transfer, from the close box", 0, true, 5, 1},
        {"stop now", 1, false, 2, 1},
        {"cancel", 2, false, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Program p(1);
        p.fs.dialogs.choices.push_back(c.choice);
        // Between blocks 2 and 3 (each block is followed by 4 s).
        p.fs.clock.schedule(p.fs.clock.nowUs() + 6'000'000, [&] {
            if (c.closeBox)
                p.menu.close();
            else
                p.menu.action("mnuExit")->trigger();
        });
        fileToMeterFromTheBox(p, file);
        // The end after the transfer runs from the event loop.
        QCoreApplication::processEvents();
        WaitMs(p.s, 10);

        ASSERT_EQ(p.fs.dialogs.chooseButtons.size(), 3u) << "the question was asked";
        EXPECT_EQ(p.fs.dialogs.chooseButtons[0], "Stop after the transfer");
        EXPECT_EQ(p.fs.dialogs.chooseButtons[1], "Stop now, leaving the meter partly written");
        std::size_t writes = 0;
        for (const auto& l : p.peer.commands())
            if (l.text.rfind("*1W", 0) == 0) ++writes;
        EXPECT_EQ(writes, c.blocksSent);
        EXPECT_EQ(p.ends, c.ends);
        EXPECT_EQ(p.fs.port.isOpen(), c.ends == 0);
        if (c.blocksSent == 5) {
            for (unsigned w = 0; w < 0x20; ++w)
                EXPECT_EQ(p.peer.meter(0).nv[0x1F - w], 0x1000 + w) << "word " << w;
        }
    }
}

// The question at Exit leaves the transfer going: every block goes out when
// it would have without the question, however long the operator takes to
// answer. A signal while the question is up takes its default, "stop after
// the transfer", and closes it: the run ends after the last block.
TEST(EveryWayOut, TheTransferGoesOnWhileTheQuestionIsUp) {
    ensureQtApp();
    TempFolder dir;
    const std::string file = dir.file("image.nvm");
    writeImageFile(file);

    std::vector<std::int64_t> unhindered;
    {
        Program p(1);
        fileToMeterFromTheBox(p, file);
        unhindered = blockWriteTimes(p);
    }
    ASSERT_EQ(unhindered.size(), 5u);

    constexpr int kSignal = -1;
    const struct {
        const char* what;
        std::int64_t answerAtMs; // Exit is chosen at 6 s, between blocks 2 and 3
        int answer;              // 0 after the transfer, 1 now, 2 cancel, or a signal
        std::size_t blocksSent;
        int ends;
    } cases[] = {
        {"stop after the transfer, answered 13.5 s later", 19'500, 0, 5, 1},
        {"a signal while the question is up", 10'000, kSignal, 5, 1},
        {"stop now, answered 4 s later", 10'000, 1, 3, 1},
        {"cancel, answered once the transfer is over", 30'000, 2, 5, 0},
        {"stop after the transfer, answered once it is over", 30'000, 0, 5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Program p(1);
        p.fs.dialogs.holdQuestions = true;
        p.fs.dialogs.modalWait = [&p] { p.fs.pump.waitUntil(p.fs.clock.nowUs() + 1000, nullptr); };
        bool upBeforeTheAnswer = false, upAfterTheAnswer = true;
        p.fs.clock.schedule(6'000'000, [&] { p.menu.action("mnuExit")->trigger(); });
        p.fs.clock.schedule(c.answerAtMs * 1000, [&] {
            upBeforeTheAnswer = p.fs.dialogs.questionUp();
            if (c.answer == kSignal)
                p.shell->endRun(false);
            else
                p.fs.dialogs.answerQuestion(c.answer);
            upAfterTheAnswer = p.fs.dialogs.questionUp();
        });
        fileToMeterFromTheBox(p, file);
        // Fake time runs on past the answer; the end comes from the event loop.
        while (p.ends == 0 && p.fs.clock.nowUs() < (c.answerAtMs + 100) * 1000)
            WaitMs(p.s, 100);
        QCoreApplication::processEvents();
        WaitMs(p.s, 10);

        EXPECT_TRUE(upBeforeTheAnswer) << "the question was up until answered";
        EXPECT_FALSE(upAfterTheAnswer) << "the answer closed it";
        EXPECT_EQ(p.fs.dialogs.chooseButtons.size(), 3u);
        const std::vector<std::int64_t> sent = blockWriteTimes(p);
        ASSERT_EQ(sent.size(), c.blocksSent);
        EXPECT_EQ(sent, std::vector<std::int64_t>(unhindered.begin(),
                                                  unhindered.begin() + std::ptrdiff_t(sent.size())))
            << "the blocks went out when they would have without the question";
        EXPECT_EQ(p.ends, c.ends);
        if (c.blocksSent == 5) {
            for (unsigned w = 0; w < 0x20; ++w)
                EXPECT_EQ(p.peer.meter(0).nv[0x1F - w], 0x1000 + w) << "word " << w;
        }
    }
}

// A signal asks for the end without anyone to answer a question: the
// transfer finishes first, and a second signal ends at once.
TEST(EveryWayOut, SignalsDuringATransferWaitForItOnce) {
    ensureQtApp();
    for (int requests : {1, 2}) {
        SCOPED_TRACE(requests);
        Program p(1);
        p.fs.clock.schedule(p.fs.clock.nowUs() + 6'000'000, [&] {
            for (int i = 0; i < requests; ++i)
                p.shell->endRun(false);
        });
        p.s.files.NvmBlock.fill(std::string(128, '0'));
        p.s.files.NvmBlock[4] = std::string(132, '0');
        bool whole = false;
        {
            LinkBusy busy(p.s); // as the file-name box holds the link
            whole = nvmfiles::SendNVMData(p.s);
        }
        QCoreApplication::processEvents();
        WaitMs(p.s, 10);
        EXPECT_EQ(whole, requests == 1);
        EXPECT_EQ(p.ends, 1);
        EXPECT_TRUE(p.fs.dialogs.shown.empty()) << "nothing was asked";
    }
}

} // namespace
