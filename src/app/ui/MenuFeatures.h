#pragma once

// Connects the main menu's entries to the features behind them.

#include "app/ui/MainMenuEntries.h"
#include "platform/Printer.h"
#include "session/Session.h"

#include <functional>

namespace memory {
class MemoryTableWindow;
} // namespace memory
class QWidget;

namespace app {

class MainMenuWindow;

// Wraps a menu command that talks to the meter: while an exchange or the
// pause after one is on the link, the command is ignored; while it runs,
// the link counts as busy, so a second command chosen during its waits is
// ignored in turn.
std::function<void()> guarded(session::Session& s, std::function<void()> command);

// Runs `command` (guarded) when `entry` is chosen.
void onMeterCommand(MainMenuWindow& w, session::Session& s, MenuEntry entry,
                    std::function<void()> command);

// Each subsystem's entries, in a file of their own (MenuReadings.cpp, ...).
void connectReadings(MainMenuWindow& w, session::Session& s, platform::Printer& printer);
void connectPlotGraph(MainMenuWindow& w, session::Session& s, platform::Printer& printer);
void connectConsole(MainMenuWindow& w, session::Session& s, platform::Printer& printer);
void connectFiles(MainMenuWindow& w, session::Session& s, platform::Printer& printer);
void connectTools(MainMenuWindow& w, session::Session& s);

// Logs the traffic on the line to `fileName` from now on (the start-up
// option); a file that cannot be created is reported and nothing else
// changes.
void startTrafficLog(MainMenuWindow& w, session::Session& s, const std::string& fileName);

// Every reading window opens through here: it replaces the main menu `w`
// while it runs; `make` builds it, given what shows the menu again at End
// (the menu's activation then closes what is left of the window).
void openReadingWindow(MainMenuWindow& w,
                       const std::function<QWidget*(std::function<void()> backToMenu)>& make);

// The memory table window of the main menu `w`: the one open, or a new one
// when none is (Menu discards it). The menu's tables and the console's
// answers share it.
memory::MemoryTableWindow& memoryTableWindow(MainMenuWindow& w, session::Session& s,
                                             platform::Printer& printer);

// The windows that print use `printer`.
void connectFeatures(MainMenuWindow& w, session::Session& s, platform::Printer& printer);

} // namespace app
