// The Tools menu of the real main menu, wired as the program wires it,
// against the simulated meter on fake time.

#include "app/Shell.h"
#include "app/StartUp.h"
#include "app/ui/MainMenuWindow.h"
#include "app/ui/MenuFeatures.h"
#include "link/Settings.h"
#include "link/TrafficLog.h"
#include "link/ui/TrafficWindow.h"
#include "memory/ui/MemoryTableWindow.h"
#include "readings/ui/ListWindow.h"

#include "FullDisk.h"
#include "MainMenuFixture.h"
#include "TempFolder.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

using namespace app;
using namespace memory;
using namespace meterlink;
using namespace readings;

namespace {

// The program from the main menu on: the shell with its real main menu,
// a DPM at address 0 on the line at 9600 baud.
struct Program : MainMenuFixture {
    Program() {
        connect();
        EXPECT_TRUE(fs.port.isOpen());
        menu.show();
    }
};

TEST(ToolsMenu, RecordStartsAndStopsAndTheEntryShowsWhetherItIsOn) {
    Program p;
    TempFolder dir;
    QAction* record = p.menu.action("mnuRecord");
    ASSERT_TRUE(record->isCheckable());

    // Cancelled, then a name that cannot be created: off, with the reason.
    record->trigger();
    EXPECT_FALSE(record->isChecked());
    p.fs.dialogs.saveNames.push_back(dir.file("gone/run.csv"));
    record->trigger();
    EXPECT_FALSE(record->isChecked());
    ASSERT_EQ(p.fs.dialogs.shown.back().kind, "message");
    EXPECT_EQ(p.fs.dialogs.shown.back().text,
              "The file " + dir.file("gone/run.csv") +
                  " could not be created (the folder does not exist).");
    EXPECT_FALSE(p.s.readings.readingKept);

    p.fs.dialogs.saveNames.push_back(dir.file("run.csv"));
    record->trigger();
    EXPECT_TRUE(record->isChecked());
    EXPECT_EQ(p.fs.dialogs.shown[3].title, "Record Readings As");

    p.menu.action("mnuList")->trigger();
    ListWindow* list = p.window<ListWindow>();
    ASSERT_TRUE(list);
    p.fs.clock.advanceMs(1500);
    list->cmdEnd->click();
    p.menu.show();

    record->trigger(); // off
    EXPECT_FALSE(record->isChecked());
    const std::string csv = dir.read("run.csv");
    EXPECT_EQ(csv.substr(0, 27), "Time,Reading,Value,Status\r\n");
    EXPECT_NE(csv.find(",+00012.3,12.3,\r\n"), std::string::npos);
}

TEST(ToolsMenu, TrafficViewShowsTheMenusExchangesAndTheStreamAReadingALine) {
    Program p;
    EXPECT_EQ(p.s.link.traffic, nullptr);
    p.menu.action("mnuTraffic")->trigger();
    TrafficWindow* view = p.window<TrafficWindow>();
    ASSERT_TRUE(view);
    EXPECT_NE(p.s.link.traffic, nullptr);

    p.menu.action("mnuLatest")->trigger();
    view->catchUp();
    QString text = view->shownLines().join('\n');
    EXPECT_TRUE(text.contains("  ->  *0B1<CR>")) << text.toStdString();
    EXPECT_TRUE(text.contains("  <-  ")) << text.toStdString();

    p.menu.action("mnuList")->trigger();
    ListWindow* list = p.window<ListWindow>();
    ASSERT_TRUE(list);
    p.fs.clock.advanceMs(1000);
    view->catchUp();
    text = view->shownLines().join('\n');
    EXPECT_TRUE(text.contains("  ->  *0A0<CR>"));
    // The continuous output comes in pieces as the acquisition reads it;
    // the view shows it a reading a line, as the meter sent it.
    int readings = 0;
    for (const QString& line : text.mid(text.indexOf("*0A0<CR>")).split('\n')) {
        if (line.mid(9, 6) != "  <-  ") continue;
        EXPECT_EQ(line.mid(15).toStdString(), "+00012.3<CR>") << text.toStdString();
        ++readings;
    }
    EXPECT_GE(readings, 8) << text.toStdString();
    list->cmdEnd->click();
    view->catchUp();
    EXPECT_TRUE(view->shownLines().join('\n').contains("  ->  *0A1<CR>"));
    EXPECT_TRUE(view->isVisible()) << "the main menu's return leaves the traffic view open";

    view->close();
    EXPECT_EQ(p.s.link.traffic, nullptr);
}

// The main menu chosen from while the traffic view is the active window:
// the menu's own activation, owed from the click, may come while the List
// starts. It is no return to the menu: the List stays and the meter's
// output runs until End.
TEST(ToolsMenu, AReadingWindowChosenWhileTheTrafficViewIsActiveStaysOpen) {
    Program p;
    p.menu.action("mnuTraffic")->trigger();
    TrafficWindow* view = p.window<TrafficWindow>();
    ASSERT_TRUE(view);
    view->activateWindow();
    QApplication::setActiveWindow(view);
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), view);
    const std::size_t before = p.peer.commandTexts().size();

    // Waits run the event loop, as the program's do; the menu's activation
    // is still owed when List is chosen, and comes while the List starts.
    p.fs.pump.onYield = [] { QCoreApplication::processEvents(); };
    p.menu.activateWindow();
    p.menu.action("mnuList")->trigger();
    p.fs.clock.advanceMs(1000);
    QCoreApplication::processEvents();

    ListWindow* list = p.window<ListWindow>();
    ASSERT_TRUE(list) << "the List opened";
    EXPECT_FALSE(p.menu.isVisible());
    auto since = [&] {
        const std::vector<std::string> all = p.peer.commandTexts();
        return std::vector<std::string>(all.begin() + long(before), all.end());
    };
    EXPECT_EQ(since(), (std::vector<std::string>{"*0A0"}));

    list->cmdEnd->click();
    p.fs.clock.advanceMs(200);
    EXPECT_EQ(since(), (std::vector<std::string>{"*0A0", "*0A1"}));
    EXPECT_TRUE(p.menu.isVisible());
    EXPECT_FALSE(p.window<ListWindow>());
}

TEST(ToolsMenu, SavesTheOpenMemoryTableAsCsvAndIsOfferedOnlyWhileOneIsOpen) {
    Program p;
    TempFolder dir;
    QMenu* tools = p.menu.menu("mnuTools");
    QAction* save = p.menu.action("mnuTableCsv");
    emit tools->aboutToShow();
    EXPECT_FALSE(save->isEnabled());

    p.menu.action("mnuMainNVM")->trigger();
    MemoryTableWindow* grid = p.window<MemoryTableWindow>();
    ASSERT_TRUE(grid);
    emit tools->aboutToShow();
    EXPECT_TRUE(save->isEnabled());
    p.fs.dialogs.saveNames.push_back(dir.file("table.csv"));
    save->trigger();
    const std::string csv = dir.read("table.csv");
    EXPECT_EQ(csv.substr(0, 16), "Location,Value\r\n");
    const std::string first = grid->cells().at(0, 0);
    EXPECT_NE(csv.find("\r\n" + first.substr(0, 10) + "," + first.substr(12) + "\r\n"),
              std::string::npos)
        << csv;

    p.fs.dialogs.saveNames.push_back(dir.path());
    save->trigger();
    EXPECT_EQ(p.fs.dialogs.shown.back().text,
              "The file " + dir.path() + " could not be created (it is a folder).");
}

// The disk is full: the table saved before stays byte for byte, and the
// message says why.
TEST(ToolsMenu, SavingTheTableOnAFullDiskKeepsTheOldFileAndSaysWhy) {
    FullDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << disk.whyNot();
    Program p;
    p.menu.action("mnuMainNVM")->trigger();
    ASSERT_TRUE(p.window<MemoryTableWindow>());
    emit p.menu.menu("mnuTools")->aboutToShow();
    const std::string good = "Location,Value\r\n1F,0000\r\n";
    disk.write("table.csv", good);
    disk.fill();
    p.fs.dialogs.saveNames.push_back(disk.file("table.csv"));
    p.menu.action("mnuTableCsv")->trigger();
    ASSERT_EQ(p.fs.dialogs.shown.back().kind, "message");
    EXPECT_EQ(p.fs.dialogs.shown.back().text,
              "The file " + disk.file("table.csv") +
                  " could not be created (writing failed: No space left on device).");
    EXPECT_EQ(disk.read("table.csv"), good);
    EXPECT_EQ(disk.names(), std::vector<std::string>{"table.csv"});
}

// Whether a reading window reconnects by itself is a tick entry, on unless
// the operator turned it off, and kept in the settings file for the next run.
TEST(ToolsMenu, ReconnectingIsATickEntryOnByDefaultAndKeptForTheNextRun) {
    TempFolder dir;
    const auto run = [&dir](const std::function<void(Program&, QAction&)>& operate) {
        Program p;
        p.s.appFolder = dir.path();
        SettingsFile(p.s).load(); // as the Establish window does
        emit p.menu.menu("mnuTools")->aboutToShow();
        QAction* entry = p.menu.action("mnuReconnect");
        ASSERT_TRUE(entry->isCheckable());
        operate(p, *entry);
    };
    // No settings file: on; turned off; off in the next run, turned on.
    const struct {
        bool on;
        const char* fileAfter;
    } runs[] = {{true, "150210\r\n"}, {false, "150211\r\n"}};
    for (const auto& r : runs)
        run([&](Program& p, QAction& entry) {
            EXPECT_EQ(entry.isChecked(), r.on);
            EXPECT_EQ(p.s.settings.reconnectWhenLost, r.on);
            entry.trigger();
            EXPECT_EQ(p.s.settings.reconnectWhenLost, !r.on);
            EXPECT_EQ(dir.read("Settings.SSS"), r.fileAfter);
        });
    dir.write("Settings.SSS", "15021\r\n"); // a file from before the choice
    run([&](Program&, QAction& entry) { EXPECT_TRUE(entry.isChecked()); });
}

TEST(StartUpOption, TrafficLogNamesTheFileWhereverItStands) {
    const struct {
        QStringList args;
        std::optional<std::string> file;
    } cases[] = {
        {{"meterutil"}, std::nullopt},
        {{"meterutil", "--traffic-log", "/tmp/t.log"}, "/tmp/t.log"},
        {{"meterutil", "-x", "--traffic-log=line.log"}, "line.log"},
        {{"meterutil", "--traffic-log"}, std::nullopt}, // no name follows
        {{"meterutil", "--traffic-log="}, std::nullopt},
        {{"--traffic-log", "x"}, std::nullopt}, // the program's own name is no option
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(trafficLogOption(c.args), c.file);
    }
}

TEST(StartUpOption, TrafficLogFileGetsEveryLineFromTheStartOrSaysWhyNot) {
    TempFolder dir;
    {
        Program p;
        startTrafficLog(p.menu, p.s, dir.file("line.log"));
        EXPECT_NE(p.s.link.traffic, nullptr) << "listening with no view open";
        p.menu.action("mnuLatest")->trigger();
        p.fs.clock.advanceMs(1000);
        const std::string log = dir.read("line.log");
        EXPECT_NE(log.find("  ->  *0B1<CR>\r\n"), std::string::npos) << log;
        EXPECT_NE(log.find("  <-  "), std::string::npos);
    }
    Program p;
    startTrafficLog(p.menu, p.s, dir.file("no/line.log"));
    EXPECT_EQ(p.s.link.traffic, nullptr);
    ASSERT_EQ(p.fs.dialogs.shown.size(), 1u);
    EXPECT_EQ(p.fs.dialogs.shown[0].text, "The file " + dir.file("no/line.log") +
                                              " could not be created (the folder does not exist).");
}

} // namespace
