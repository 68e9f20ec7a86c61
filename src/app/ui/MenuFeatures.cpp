/*
 * Holds the busy-link guard that every meter command goes through and the lookup that keeps one
 * memory table window per main menu. It also does the top-level wiring: the memory entries are
 * connected here, and each other subsystem gets its own connect call. onMeterCommand wraps a
 * command with guarded and connects it with the window as context, so the connection ends with the
 * window.
 */
#include "app/ui/MenuFeatures.h"

#include "app/ui/MainMenuWindow.h"
#include "link/Transport.h"
#include "memory/ui/GetSetupWindow.h"
#include "memory/ui/MemoryTableWindow.h"
#include "platform/ui/WidgetKit.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>

namespace app {

using memory::getSetup;
using memory::GetSetupOnWindow;
using memory::MemoryTableWindow;
using meterlink::LinkBusy;
using meterlink::linkIsBusy;
using session::Milestone;
using session::Session;

std::function<void()> guarded(Session& s, std::function<void()> command) {
    return [&s, command = std::move(command)] {
        // The check comes before the hold, so an entry chosen from a nested event loop inside a
        // running command returns here without running.
        if (linkIsBusy(s)) return;
        LinkBusy hold(s);
        command();
    };
}

void onMeterCommand(MainMenuWindow& w, Session& s, MenuEntry entry, std::function<void()> command) {
    QObject::connect(&w.action(entry), &QAction::triggered, &w, guarded(s, std::move(command)));
}

MemoryTableWindow& memoryTableWindow(MainMenuWindow& w, Session& s, platform::Printer& printer) {
    // Only direct children that are not discarded count; when all are discarded, a new one is
    // built beside them.
    for (MemoryTableWindow* g :
         w.findChildren<MemoryTableWindow*>(QString(), Qt::FindDirectChildrenOnly))
        if (!g->discarded()) return *g;
    MemoryTableWindow::MainMenuLink link;
    link.lblGPText = w.lblGPText();
    link.printer = &printer;
    // Going back brings the menu to the front, resets the send colour to white and empties the
    // value box.
    link.returnToMenu = [&w, &s] {
        w.show();
        w.raise();
        w.activateWindow();
        platform::setBackground(w.lblSendC(), s.colours.ClrWhite);
        w.txtValue()->clear();
    };
    return *new MemoryTableWindow(s, link, &w);
}

void connectFeatures(MainMenuWindow& w, Session& s, platform::Printer& printer) {
    // --- memory: memory tables and Get Setup
    {
        onMeterCommand(w, s, MenuEntry::GetSetup, [&w, &s] {
            // Each milestone the read reaches is passed to the window, so a setup read switches on
            // the entries that need the setup image.
            GetSetupOnWindow view(w.lblGPText(), &w, [&w](Milestone m) { w.reached(m); });
            getSetup(s, view);
        });
        // The window is looked up again each time an entry is chosen, so a discarded table is
        // replaced rather than reused.
        auto grid = [&w, &s, &printer]() { return &memoryTableWindow(w, s, printer); };
        onMeterCommand(w, s, MenuEntry::MainNv, [grid] { grid()->showMainNv(); });
        onMeterCommand(w, s, MenuEntry::CustomCurve, [grid] { grid()->showCustomCurve(); });
        onMeterCommand(w, s, MenuEntry::VfCustomCurve, [grid] { grid()->showVfCurve(); });
        onMeterCommand(w, s, MenuEntry::Ram, [grid] { grid()->showRam(); });
    }

    connectReadings(w, s, printer);
    connectPlotGraph(w, s, printer);
    connectConsole(w, s, printer);
    connectFiles(w, s, printer);
    connectTools(w, s);
}

} // namespace app
