#include "app/MenuFeatures.h"

#include "app/frmMMenuP.h"
#include "readings/frmGRAPH.h"
#include "readings/frmPlot.h"

#include <QApplication>

namespace {

// The window replaces the main menu while it runs; at End the menu comes
// back, and its activation closes what is left of the window.
void openInPlaceOfMenu(frmMMenuP& w, QWidget* window) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    window->show();
    w.hide();
    QApplication::restoreOverrideCursor();
}

} // namespace

void connectPlotGraph(frmMMenuP& w, Session& s, platform::Printer& printer) {
    auto backToMenu = [&w] {
        w.show();
        w.raise();
        w.activateWindow();
    };
    onMeterCommand(w, s, "mnuPlot", [&w, &s, &printer, backToMenu] {
        openInPlaceOfMenu(w, new frmPlot(s, printer, backToMenu, &w));
    });
    onMeterCommand(w, s, "mnuGraph", [&w, &s, &printer, backToMenu] {
        openInPlaceOfMenu(w, new frmGRAPH(s, printer, backToMenu, &w));
    });
}
