/*
 * Wires the Tools menu: recording readings to a CSV file, the traffic view, saving the open memory
 * table as CSV and the reconnect option. One Tools object, a child of the main menu, keeps the
 * recorder, the traffic log and its window for the run. startTrafficLog finds that object by its
 * object name, so it does nothing until connectTools has run. The Tools menu refreshes its Save
 * Table and reconnect entries each time it opens.
 */
#include "app/ui/MenuFeatures.h"

#include "app/ui/MainMenuWindow.h"
#include "link/Settings.h"
#include "link/TrafficLog.h"
#include "link/ui/TrafficWindow.h"
#include "memory/TableText.h"
#include "memory/ui/MemoryTableWindow.h"
#include "platform/OutputFile.h"
#include "platform/TextFiles.h"
#include "readings/ReadingRecorder.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace app {

using memory::MemoryTableWindow;
using meterlink::TrafficLog;
using meterlink::TrafficWindow;
using session::Session;

namespace {

// What the Tools menu keeps for the whole run: the recording, the traffic
// log and its window.
class Tools : public QObject {
  public:
    Tools(Session& s, QObject* parent) : QObject(parent), recorder(s), traffic(s) {
        // startTrafficLog finds this object by this name.
        setObjectName("tools");
    }
    // The window goes first: it still speaks to the log as it closes.
    ~Tools() override { delete view.data(); }
    // Each member is built from the session; recorder and traffic live as long as the main menu
    // does.
    readings::ReadingRecorder recorder;
    TrafficLog traffic;
    QPointer<TrafficWindow> view;
};

// Same rule as memoryTableWindow, but it never creates a window: null when no direct child is left
// undiscarded.
MemoryTableWindow* openTable(MainMenuWindow& w) {
    for (MemoryTableWindow* g :
         w.findChildren<MemoryTableWindow*>(QString(), Qt::FindDirectChildrenOnly))
        if (!g->discarded()) return g;
    return nullptr;
}

void cannotCreate(Session& s, const std::string& name, const std::string& why) {
    s.dialogs.message("The file " + platform::nameForMessage(name) + " could not be created (" +
                          why + ").",
                      "Open Error", platform::Buttons::Ok, platform::Icon::Exclamation);
}

void recordClicked(MainMenuWindow& w, Session& s, Tools& tools) {
    QAction& entry = w.action(MenuEntry::RecordReadings);
    // A click while recording stops it; otherwise a name is asked for, and a cancelled dialog or
    // an empty name starts nothing.
    if (tools.recorder.recording()) {
        tools.recorder.stop();
    } else if (const auto name =
                   s.dialogs.saveFile("Record Readings As", "CSV files (*.csv);;All files (*)");
               name && !name->empty()) {
        platform::OutputFileOpened opened = platform::createOutputFile(*name);
        // A file that cannot be created is reported with the platform's error text, and the
        // recorder stays stopped.
        if (opened.file)
            tools.recorder.start(std::move(opened.file), *name);
        else
            cannotCreate(s, *name, opened.errorText);
    }
    // The check mark follows the recorder's real state, whatever the click did to it: a cancelled
    // dialog or a failed create leaves it unchecked.
    entry.setChecked(tools.recorder.recording());
}

void saveTableClicked(MainMenuWindow& w, Session& s) {
    MemoryTableWindow* table = openTable(w);
    if (!table) return;
    const auto name =
        s.dialogs.saveFile("Save Memory Table As", "CSV files (*.csv);;All files (*)");
    if (!name || name->empty()) return;
    platform::FileReplacer file(*name);
    using S = platform::FileReplacer::OpenStatus;
    switch (file.open()) {
    case S::Opened:
        // A failure in either writing or committing is reported with the replacer's own error
        // text.
        if (file.write(memory::tableAsCsv(table->cells())) && file.commit()) return;
        cannotCreate(s, *name, "writing failed: " + file.errorText());
        return;
    // Each open status other than Opened maps to its own reason in the Open Error message.
    case S::Folder:
        cannotCreate(s, *name, "it is a folder");
        return;
    case S::NotAFile:
        cannotCreate(s, *name, "it is not a plain file");
        return;
    case S::NoFolder:
        cannotCreate(s, *name, "the folder does not exist");
        return;
    case S::CannotCreate:
        cannotCreate(s, *name, "the file cannot be written there");
        return;
    }
}

} // namespace

void connectTools(MainMenuWindow& w, Session& s) {
    // Owned by the window as its parent, so it lives until the main menu is destroyed.
    Tools& tools = *new Tools(s, &w);
    QAction* record = &w.action(MenuEntry::RecordReadings);
    // A recording that stops on a fault clears the check mark too.
    tools.recorder.stoppedByFault = [record] { record->setChecked(false); };
    QObject::connect(record, &QAction::triggered, &w,
                     [&w, &s, &tools] { recordClicked(w, s, tools); });
    QObject::connect(&w.action(MenuEntry::TrafficView), &QAction::triggered, &w, [&w, &s, &tools] {
        // Made on first use; once the window is deleted, the QPointer turns null and the next
        // click builds a new one.
        if (!tools.view) tools.view = new TrafficWindow(s, tools.traffic, &w);
        tools.view->show();
        tools.view->raise();
        tools.view->activateWindow();
    });
    QObject::connect(&w.action(MenuEntry::SaveTableCsv), &QAction::triggered, &w,
                     [&w, &s] { saveTableClicked(w, s); });
    // The choice is the session's from the settings file on: the entry
    // shows it whenever the menu opens, and a click keeps it there.
    QAction* reconnect = &w.action(MenuEntry::ReconnectWhenLost);
    QObject::connect(reconnect, &QAction::triggered, &w, [&s](bool on) {
        // The click's checked state becomes the session setting and is written to the settings
        // file at once.
        s.settings.reconnectWhenLost = on;
        meterlink::SettingsFile(s).saveReconnect();
    });
    // Offered while a memory table is open.
    QObject::connect(&w.menu(Menu::Tools), &QMenu::aboutToShow, &w, [&w, &s, reconnect] {
        // Enabled only while an undiscarded table window exists, checked anew each time the menu
        // opens.
        w.action(MenuEntry::SaveTableCsv).setEnabled(openTable(w) != nullptr);
        reconnect->setChecked(s.settings.reconnectWhenLost);
    });
}

void startTrafficLog(MainMenuWindow& w, Session& s, const std::string& fileName) {
    auto* tools = w.findChild<Tools*>("tools", Qt::FindDirectChildrenOnly);
    // Without the Tools object, the option is ignored without a message.
    if (!tools) return;
    platform::OutputFileOpened opened = platform::createOutputFile(fileName);
    if (!opened.file) {
        cannotCreate(s, fileName, opened.errorText);
        return;
    }
    // Logging starts only once the file exists; on failure, the log is left as it was.
    tools->traffic.logTo(std::move(opened.file), fileName);
}

} // namespace app
