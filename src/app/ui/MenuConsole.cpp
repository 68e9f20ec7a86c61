/*
 * Wires the console entries (Custom Command and the two remote-mode commands) to the console
 * procedures through one ConsoleWidgets object built over the main menu's console controls. Help
 * text is drawn line by line onto the window's picture area. Console answers that need a table go
 * to the same memory table window the memory menu uses. Each entry runs guarded, so it is ignored
 * while the link is busy.
 */
#include "app/ui/MenuFeatures.h"

#include "app/ui/MainMenuWindow.h"
#include "app/ui/PictureBox.h"
#include "console/ConsoleProcedures.h"
#include "console/ui/ConsoleWidgets.h"
#include "memory/ui/MemoryTableWindow.h"
#include "platform/ui/WidgetKit.h"

#include <QAction>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

namespace app {

using console::ConsoleWidgets;
using console::customCommand;
using console::remoteModeC;
using console::remoteModes0B;
using memory::MemoryTableWindow;
using session::Session;

namespace {

// The lambdas hold the bare box pointer, so they are usable only while the box lives.
ConsoleWidgets::HelpArea helpAreaOf(PictureBox* area) {
    ConsoleWidgets::HelpArea help;
    help.clear = [area] { area->clear(); };
    // A box with no image yet counts as not blank.
    help.isBlank = [area] { return !area->image().isNull() && area->isBlank(); };
    help.drawLine = [area](int lineNo, const std::string& line) {
        if (area->image().isNull()) return; // never laid out: nothing to draw on
        QPainter p(&area->image());
        p.setFont(area->font());
        p.setPen(area->palette().color(QPalette::WindowText));
        const QFontMetrics fm(area->font());
        p.drawText(0, lineNo * fm.height() + fm.ascent(), platform::latin1(line));
        p.end();
        area->update();
    };
    return help;
}

} // namespace

void connectConsole(MainMenuWindow& w, Session& s, platform::Printer& printer) {
    for (QLineEdit* box : {w.txtCommand(), w.txtValue()})
        box->setFont(platform::font("Tahoma", 12));

    ConsoleWidgets::Controls controls;
    controls.lblSendC = w.lblSendC();
    controls.lblRcvC = w.lblRcvC();
    controls.lblValue = w.lblValue();
    controls.txtCommand = w.txtCommand();
    controls.txtValue = w.txtValue();

    ConsoleWidgets::Grids grids;
    grids.open = [&w]() -> MemoryTableWindow* {
        // This searches all descendants, not only direct children, and takes any visible table
        // window whether or not it was discarded.
        for (MemoryTableWindow* g : w.findChildren<MemoryTableWindow*>())
            if (!g->isHidden()) return g;
        return nullptr;
    };
    // The same table window the memory menu uses: one at a time.
    grids.make = [&w, &s, &printer]() -> MemoryTableWindow* {
        return &memoryTableWindow(w, s, printer);
    };

    auto* console = new ConsoleWidgets(s, controls, helpAreaOf(w.picInitText()), grids, &w);

    onMeterCommand(w, s, MenuEntry::CustomCommand, [&s, console] { customCommand(s, *console); });
    onMeterCommand(w, s, MenuEntry::RemoteModes0B, [&s, console] { remoteModes0B(s, *console); });
    onMeterCommand(w, s, MenuEntry::RemoteModeC, [&s, console] { remoteModeC(s, *console); });
}

} // namespace app
