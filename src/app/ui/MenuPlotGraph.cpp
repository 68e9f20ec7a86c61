/*
 * Connects Plot and Graph to their reading windows, each opened through openReadingWindow, so it
 * replaces the main menu and gets the callback that shows the menu again.
 */
#include "app/ui/MenuFeatures.h"

#include "app/ui/MainMenuWindow.h"
#include "readings/ui/GraphWindow.h"
#include "readings/ui/PlotWindow.h"

namespace app {

using readings::GraphWindow;
using readings::PlotWindow;
using session::Session;

void connectPlotGraph(MainMenuWindow& w, Session& s, platform::Printer& printer) {
    onMeterCommand(w, s, MenuEntry::Plot, [&w, &s, &printer] {
        openReadingWindow(w, [&](auto back) { return new PlotWindow(s, printer, back, &w); });
    });
    onMeterCommand(w, s, MenuEntry::Graph, [&w, &s, &printer] {
        openReadingWindow(w, [&](auto back) { return new GraphWindow(s, printer, back, &w); });
    });
}

} // namespace app
