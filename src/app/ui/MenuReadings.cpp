/*
 * Wires the reading entries. Latest, Peak and the five resets run at once and report through a
 * MenuConsoleRow that writes into the main menu's console row. List and Display open reading
 * windows that take the menu's place. openReadingWindow is the one path for those windows: it
 * marks the menu as left, builds the window with a callback back to the menu, shows it, and only
 * then hides the menu.
 */
#include "app/ui/MenuFeatures.h"

#include "app/ui/MainMenuWindow.h"
#include "platform/ui/WidgetKit.h"
#include "readings/ValueCommands.h"
#include "readings/ui/DisplayWindow.h"
#include "readings/ui/ListWindow.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace app {

using readings::DisplayWindow;
using readings::ListWindow;
using session::Session;

namespace {

// Latest, Peak and the resets show in the main menu's console row.
class MenuConsoleRow : public readings::ConsoleRow {
  public:
    // Holds only a reference; each command builds one on the stack for the length of that call.
    explicit MenuConsoleRow(MainMenuWindow& w) : w_(w) {}
    void setSendColour(std::uint32_t colour) override {
        platform::setBackground(w_.lblSendC(), colour);
    }
    void setReceiveColour(std::uint32_t colour) override {
        platform::setBackground(w_.lblRcvC(), colour);
    }
    void setValueTitle(const std::string& text) override {
        w_.lblValue()->setText(platform::latin1(text));
    }
    void showCommand(const std::string& line) override {
        w_.txtCommand()->setText(platform::latin1(line));
        // The caret goes to the end, so the tail of a long command is the part in view.
        w_.txtCommand()->setCursorPosition(w_.txtCommand()->text().size());
    }
    void clearCommand() override { w_.txtCommand()->clear(); }
    void showValue(const std::string& text) override {
        w_.txtValue()->setText(platform::latin1(text));
    }

  private:
    MainMenuWindow& w_;
};

} // namespace

void openReadingWindow(MainMenuWindow& w,
                       const std::function<QWidget*(std::function<void()> backToMenu)>& make) {
    // Paired with the restore at the end; the wait cursor covers building and showing the window.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Must come before the window is made: an activation still owed to the menu would otherwise
    // count as a return and close the new window as it starts.
    w.leaveForReadingWindow();
    // The QPointer becomes null if the window is destroyed, so the check after show never touches
    // a deleted widget.
    QPointer<QWidget> window = make([&w] { w.backFromReadingWindow(); });
    window->show();
    // A window that ended as it started (the link gone) has brought the
    // menu back already.
    if (window && window->isVisible()) w.hide();
    QApplication::restoreOverrideCursor();
}

void connectReadings(MainMenuWindow& w, Session& s, platform::Printer& printer) {
    using readings::ResetKind;
    using readings::ValueKind;

    onMeterCommand(w, s, MenuEntry::Latest, [&w, &s] {
        MenuConsoleRow row(w);
        readings::requestValue(s, row, ValueKind::Latest);
    });
    onMeterCommand(w, s, MenuEntry::Peak, [&w, &s] {
        MenuConsoleRow row(w);
        readings::requestValue(s, row, ValueKind::Peak);
    });

    const std::pair<MenuEntry, ResetKind> resets[] = {
        {MenuEntry::ResetMeter, ResetKind::Meter},
        {MenuEntry::ResetFunction, ResetKind::Function},
        {MenuEntry::ResetLatchedAlarms, ResetKind::LatchedAlarms},
        {MenuEntry::ResetPeak, ResetKind::Peak},
        {MenuEntry::ResetRemoteDisplay, ResetKind::RemoteDisplay},
    };
    for (const auto& [entry, kind] : resets)
        onMeterCommand(w, s, entry, [&w, &s, kind = kind] {
            MenuConsoleRow row(w);
            readings::sendReset(s, row, kind);
        });

    onMeterCommand(w, s, MenuEntry::List, [&w, &s, &printer] {
        openReadingWindow(w, [&](auto back) { return new ListWindow(s, printer, back, &w); });
    });
    onMeterCommand(w, s, MenuEntry::Display, [&w, &s] {
        openReadingWindow(w, [&](auto back) { return new DisplayWindow(s, back, &w); });
    });
}

} // namespace app
