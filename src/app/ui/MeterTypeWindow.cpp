/*
 * Builds the fixed-size meter-type dialog with three family buttons and Quit. A family button
 * stores its choice in the session's meter and accepts the dialog. Quit only calls the
 * application's quitNow hook and leaves the dialog open. The onActivate hook runs both when the
 * window system activates the window and after every show, so it can run twice for one appearance
 * and must cope with being repeated.
 */
#include "app/ui/MeterTypeWindow.h"

#include "platform/ui/WidgetKit.h"
#include "session/WindowRole.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>

namespace app {

using session::Family;
using session::Session;

MeterTypeWindow::MeterTypeWindow(Session& s, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      s_(s) {
    setObjectName("frmApp");
    platform::setWindowRole(this, session::WindowRole::Other);
    setWindowTitle("SELECT METER TYPE");
    setFixedSize(platform::twips(9465), platform::twips(6765));
    setFont(platform::font("Times New Roman", 9.75));

    lblSelect = new QLabel("Select Meter Type", this);
    lblSelect->setObjectName("lblSelect");
    lblSelect->setFont(platform::font("Times New Roman", 14.25));
    platform::placeTwips(lblSelect, 360, 360, 4000, 480);

    // Every button gets the same font and a 1575 by 495 twip size, and autoDefault is off so Enter
    // never presses whichever button has the focus.
    auto button = [this](const char* name, const char* caption, int left, int top) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(name);
        b->setFont(platform::font("Times New Roman", 12));
        b->setAutoDefault(false);
        platform::placeTwips(b, left, top, 1575, 495);
        return b;
    };
    cmdDPM = button("cmdDPM", "DPM", 1200, 2760);
    cmdWtMeter = button("cmdWtMeter", "Weight Meter", 3900, 2760);
    cmdCounter = button("cmdCounter", "Counter", 6600, 2760);
    cmdQuit = button("cmdQuit", "Quit", 3900, 5040);

    connect(cmdDPM, &QPushButton::clicked, this, [this] { choose(Family::Dpm); });
    connect(cmdWtMeter, &QPushButton::clicked, this, [this] { choose(Family::WeightMeter); });
    connect(cmdCounter, &QPushButton::clicked, this, [this] { choose(Family::Counter); });
    // Quit neither closes nor rejects the dialog; with no hook set, the button does nothing.
    connect(cmdQuit, &QPushButton::clicked, this, [this] {
        if (quitNow) quitNow();
    });
}

bool MeterTypeWindow::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) activated();
    return QDialog::event(e);
}

void MeterTypeWindow::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Not every window system activates a new window; showing counts too.
    activated();
}

void MeterTypeWindow::activated() {
    if (onActivate) onActivate();
}

// The family is set before accept so that whoever waits on the dialog's result already finds it in
// the session.
void MeterTypeWindow::choose(Family family) {
    s_.meter.setFamily(family);
    accept();
}

} // namespace app
