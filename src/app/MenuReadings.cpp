#include "app/MenuFeatures.h"

#include "app/frmMMenuP.h"
#include "readings/ValueCommands.h"
#include "readings/frmDisplay.h"
#include "readings/frmList.h"

#include <QAction>
#include <QApplication>

namespace {

readings::ConsoleRow consoleRow(frmMMenuP& w) {
    readings::ConsoleRow row;
    row.lblSendC = w.lblSendC();
    row.lblRcvC = w.lblRcvC();
    row.lblValue = w.lblValue();
    row.txtCommand = w.txtCommand();
    row.txtValue = w.txtValue();
    return row;
}

// A reading window replaces the main menu while it runs; at End the menu
// comes back (and its activation closes what is left of the window).
template <typename Window> void openReadingWindow(frmMMenuP& w, Window* window) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    window->show();
    w.hide();
    QApplication::restoreOverrideCursor();
}

} // namespace

void connectReadings(frmMMenuP& w, Session& s, platform::Printer& printer) {
    using readings::ResetKind;
    using readings::ValueKind;

    onMeterCommand(w, s, "mnuLatest",
                   [&w, &s] { readings::RequestValue(s, consoleRow(w), ValueKind::Latest); });
    onMeterCommand(w, s, "mnuPeak",
                   [&w, &s] { readings::RequestValue(s, consoleRow(w), ValueKind::Peak); });

    const std::pair<const char*, ResetKind> resets[] = {
        {"mnuMeterReset", ResetKind::Meter},      {"mnuFunction", ResetKind::Function},
        {"mnuLatched", ResetKind::LatchedAlarms}, {"mnuPeakReset", ResetKind::Peak},
        {"mnuRemote", ResetKind::RemoteDisplay},
    };
    for (const auto& [entry, kind] : resets)
        onMeterCommand(w, s, entry,
                       [&w, &s, kind = kind] { readings::SendReset(s, consoleRow(w), kind); });

    auto backToMenu = [&w] {
        w.show();
        w.raise();
        w.activateWindow();
    };
    onMeterCommand(w, s, "mnuList", [&w, &s, &printer, backToMenu] {
        openReadingWindow(w, new frmList(s, printer, backToMenu, &w));
    });
    onMeterCommand(w, s, "mnuDisplay", [&w, &s, backToMenu] {
        openReadingWindow(w, new frmDisplay(s, backToMenu, &w));
    });
}
