/*
 * Connects Plot and Graph, each building its reading window through a factory handed the way back
 * to the menu, parented to the menu window.
 */
#include "app/MenuFeatures.h"

#include "app/ui/MainMenuWindow.h"
#include "readings/frmGRAPH.h"
#include "readings/frmPlot.h"

void connectPlotGraph(MainMenuWindow& w, Session& s, platform::Printer& printer) {
    onMeterCommand(w, s, "mnuPlot", [&w, &s, &printer] {
        openReadingWindow(w, [&](auto back) { return new frmPlot(s, printer, back, &w); });
    });
    onMeterCommand(w, s, "mnuGraph", [&w, &s, &printer] {
        openReadingWindow(w, [&](auto back) { return new frmGRAPH(s, printer, back, &w); });
    });
}
