/*
 * Wires the main menu's memory entries to meter commands, each wrapped so it runs only while the
 * link is free and holds it busy meanwhile; the four table entries share one lazily made table
 * window, then the other feature groups are connected.
 */
#include "app/MenuFeatures.h"

#include "app/frmMMenuP.h"
#include "link/Transport.h"
#include "memory/GetSetupWindow.h"
#include "memory/frmGrid.h"
#include "platform/WidgetKit.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <memory>

std::function<void()> guarded(Session& s, std::function<void()> command) {
    return [&s, command = std::move(command)] {
        // A command triggered while the link is busy is dropped, not queued; hold lives until
        // command returns.
        if (LinkIsBusy(s)) return;
        LinkBusy hold(s);
        command();
    };
}

void onMeterCommand(frmMMenuP& w, Session& s, const char* entryName,
                    std::function<void()> command) {
    QAction* a = w.action(entryName);
    // A menu without this entry gets no command.
    if (!a) return;
    // With &w as context, Qt drops the connection when the menu window is destroyed.
    QObject::connect(a, &QAction::triggered, &w, guarded(s, std::move(command)));
}

void connectFeatures(frmMMenuP& w, Session& s, platform::Printer& printer) {
    // --- memory: memory tables and Get Setup
    {
        onMeterCommand(w, s, "mnuGet", [&w, &s] {
            GetSetupOnWindow view(w.lblGPText(), &w,
                                  [&w](const std::string& n, bool on) { w.setMenuEnabled(n, on); });
            GetSetup(s, view);
        });
        // One table window at a time; Menu discards it, the next command makes a new one.
        auto grid = std::make_shared<QPointer<frmGrid>>();
        // The QPointer nulls itself when the table window is deleted, so the next command builds a
        // fresh one; the shared_ptr lets all four entries see the same pointer.
        auto openGrid = [&w, &s, &printer, grid]() -> frmGrid* {
            // The console may have opened the window for a typed read.
            if (!*grid)
                for (frmGrid* open : w.findChildren<frmGrid*>())
                    if (!open->isHidden()) *grid = open;
            if (!*grid) {
                frmGrid::MainMenuLink link;
                link.lblGPText = w.lblGPText();
                link.printer = &printer;
                // Menu in the table window brings the main menu back with the send indicator white
                // and the value field empty.
                link.returnToMenu = [&w, &s] {
                    w.show();
                    w.raise();
                    w.activateWindow();
                    ui::setBackground(w.lblSendC(), s.colours.ClrWhite);
                    w.txtValue()->clear();
                };
                *grid = new frmGrid(s, link, &w);
            }
            return grid->data();
        };
        onMeterCommand(w, s, "mnuMainNVM", [openGrid] { openGrid()->showMainNv(); });
        onMeterCommand(w, s, "mnuCCNVM", [openGrid] { openGrid()->showCustomCurve(); });
        onMeterCommand(w, s, "mnuVFCC", [openGrid] { openGrid()->showVfCurve(); });
        onMeterCommand(w, s, "mnuRAM", [openGrid] { openGrid()->showRam(); });
    }

    connectReadings(w, s, printer);
    connectPlotGraph(w, s, printer);
    connectConsole(w, s, printer);
    connectFiles(w, s, printer);
}
