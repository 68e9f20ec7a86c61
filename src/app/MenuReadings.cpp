/*
 * Connects the readings entries: Latest, Peak and five resets report through a MenuConsoleRow in
 * the menu's console row, while List and Display open reading windows that stand in for the menu
 * and call backToMenu at the end.
 */
#include "app/MenuFeatures.h"

#include "app/frmMMenuP.h"
#include "platform/WidgetKit.h"
#include "readings/ValueCommands.h"
#include "readings/frmDisplay.h"
#include "readings/frmList.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>

namespace {

// Latest, Peak and the resets show in the main menu's console row.
class MenuConsoleRow : public readings::ConsoleRow {
  public:
    explicit MenuConsoleRow(frmMMenuP& w) : w_(w) {}
    void setSendColour(std::uint32_t colour) override { ui::setBackground(w_.lblSendC(), colour); }
    void setReceiveColour(std::uint32_t colour) override {
        ui::setBackground(w_.lblRcvC(), colour);
    }
    void setValueTitle(const std::string& text) override {
        w_.lblValue()->setText(ui::latin1(text));
    }
    void showCommand(const std::string& line) override {
        w_.txtCommand()->setText(ui::latin1(line));
        // The cursor goes to the end so the tail of a long command stays in view.
        w_.txtCommand()->setCursorPosition(w_.txtCommand()->text().size());
    }
    void clearCommand() override { w_.txtCommand()->clear(); }
    void showValue(const std::string& text) override { w_.txtValue()->setText(ui::latin1(text)); }

  private:
    frmMMenuP& w_;
};

// A reading window replaces the main menu while it runs; at End the menu
// comes back (and its activation closes what is left of the window).
template <typename Window> void openReadingWindow(frmMMenuP& w, Window* window) {
    // The wait cursor covers showing the window; show comes before hide so one of the two windows
    // is always up.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    window->show();
    w.hide();
    QApplication::restoreOverrideCursor();
}

} // namespace

void connectReadings(frmMMenuP& w, Session& s, platform::Printer& printer) {
    using readings::ResetKind;
    using readings::ValueKind;

    onMeterCommand(w, s, "mnuLatest", [&w, &s] {
        // The row lives on the stack only for the length of the request.
        MenuConsoleRow row(w);
        readings::RequestValue(s, row, ValueKind::Latest);
    });
    onMeterCommand(w, s, "mnuPeak", [&w, &s] {
        MenuConsoleRow row(w);
        readings::RequestValue(s, row, ValueKind::Peak);
    });

    const std::pair<const char*, ResetKind> resets[] = {
        {"mnuMeterReset", ResetKind::Meter},      {"mnuFunction", ResetKind::Function},
        {"mnuLatched", ResetKind::LatchedAlarms}, {"mnuPeakReset", ResetKind::Peak},
        {"mnuRemote", ResetKind::RemoteDisplay},
    };
    for (const auto& [entry, kind] : resets)
        onMeterCommand(w, s, entry, [&w, &s, kind = kind] {
            MenuConsoleRow row(w);
            readings::SendReset(s, row, kind);
        });

    // Shared by List and Display: brings the hidden menu back to the front.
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
