/*
 * Asks which serial bus the meters are on and leads on to the Establish Communications window.
 * RS-232 goes straight to Establish. Either RS-485 choice records the duplex, hides the other bus
 * buttons and asks whether only one meter is connected. YES goes on to Establish. NO sets
 * MultiDrop and asks for the address, which is checked when Enter is pressed. A right-click on YES
 * instead prepares a direct open of a counter at address 0. Every handler does nothing while
 * linkIsBusy() reports an exchange in progress. The Establish window is made on first use, and its
 * signals either close this window or bring it back to the front.
 */
#include "link/ui/CommunicationsWindow.h"

#include "link/Identify.h"
#include "link/Protocol.h"
#include "link/Transport.h"
#include "link/ui/EstablishWindow.h"
#include "platform/ui/WidgetKit.h"
#include "session/WindowRole.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

namespace meterlink {

using session::Family;
using session::Session;

namespace {

// Shown when SetAddressFromText refuses the typed text; the box is emptied before the message so
// the user types the address again from scratch.
const char* const kAddressRefused = "The Meter address must be a whole number from 1 to 31.";

} // namespace

CommunicationsWindow::CommunicationsWindow(Session& s, LinkWindowHooks hooks, QWidget* parent)
    : QWidget(parent), s_(s), hooks_(std::move(hooks)) {
    build();
}

void CommunicationsWindow::build() {
    setObjectName("frmComm");
    platform::setWindowRole(this, session::WindowRole::Communications);
    // CustomizeWindowHint with only the title hint gives a title bar with no close, minimise or
    // maximise buttons, so the window can only be left through its own choices.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle("Communications");
    // The size is fixed, so the one-time onResize in showEvent does all of the resize handling.
    setFixedSize(platform::twips(9465), platform::twips(6765));
    platform::setBackground(this, s_.colours.ClrSilver);
    setFont(platform::font("MS Sans Serif", 8.25));

    const QFont times12 = platform::font("Times New Roman", 12);
    // Adds a word-wrapped Times 12 label in twips and stores it in the member passed by reference.
    auto label = [&](QLabel*& l, const char* name, const char* caption, int x, int y, int w,
                     int h) {
        l = new QLabel(caption, this);
        l->setObjectName(name);
        l->setFont(times12);
        l->setWordWrap(true);
        platform::placeTwips(l, x, y, w, h);
    };
    auto button = [&](QPushButton*& b, const char* name, const char* caption, int x, int y, int w,
                      int h) {
        b = new QPushButton(caption, this);
        b->setObjectName(name);
        platform::placeTwips(b, x, y, w, h);
    };

    Shape1 = new QFrame(this);
    Shape1->setObjectName("Shape1");
    Shape1->setFrameStyle(QFrame::Box | QFrame::Plain);
    Shape1->setLineWidth(2);
    platform::placeTwips(Shape1, 2280, 240, 4815, 855);
    label(lblComm, "lblComm", "Communications", 2400, 330, 4575, 675);
    lblComm->setFont(platform::font("Times New Roman", 19.5));
    lblComm->setAlignment(Qt::AlignCenter);

    label(lblType, "lblType", "Serial Communications Bus Type ?", 240, 1440, 3000, 855);
    button(cmd232, "cmd232", "RS-232", 3360, 1560, 1935, 555);
    button(cmd485FD, "cmd485FD", "RS-485 Full Duplex", 5355, 1560, 1935, 555);
    button(cmd485HD, "cmd485HD", "RS-485 Half Duplex", 7350, 1560, 1935, 555);

    label(lblOne, "lblOne", "Is there only one Meter connected to the communications bus ?", 240,
          2640, 5895, 615);
    button(cmdOneYes, "cmdOneYes", "YES", 6360, 2700, 1335, 495);
    button(cmdOneNo, "cmdOneNo", "NO", 7860, 2700, 1335, 495);
    // The follow-up question stays hidden and disabled until an RS-485 button is clicked; being
    // disabled as well keeps focus and keys away from it while it is hidden.
    lblOne->hide();
    cmdOneYes->hide();
    cmdOneYes->setEnabled(false);
    cmdOneNo->hide();
    cmdOneNo->setEnabled(false);

    label(lblInitial, "lblInitial",
          "Type the Meter address selected for initial communications (1-31)", 240, 3720, 5895,
          615);
    txtInitial = new QLineEdit(this);
    txtInitial->setObjectName("txtInitial");
    platform::keepFirstLine(txtInitial);
    txtInitial->setFont(times12);
    platform::placeTwips(txtInitial, 6360, 3780, 1335, 435);
    lblInitial->hide();
    txtInitial->hide();
    txtInitial->setEnabled(false);

    // RS-232 joins one meter point to point, so it is full duplex and the one-meter question is
    // skipped.
    connect(cmd232, &QPushButton::clicked, this, [this] {
        if (linkIsBusy(s_)) return;
        s_.link.HalfDuplex = false;
        s_.meter.DirectOpen = false;
        showEstablish();
    });
    connect(cmd485FD, &QPushButton::clicked, this, [this] {
        if (linkIsBusy(s_)) return;
        s_.link.HalfDuplex = false;
        // askOneMeter keeps the clicked button on show so the chosen bus stays visible beside the
        // question.
        askOneMeter(cmd485FD);
    });
    connect(cmd485HD, &QPushButton::clicked, this, [this] {
        if (linkIsBusy(s_)) return;
        s_.link.HalfDuplex = true;
        askOneMeter(cmd485HD);
    });
    connect(cmdOneYes, &QPushButton::clicked, this, [this] {
        if (linkIsBusy(s_)) return;
        // A left click on YES cancels any direct open armed earlier by a right-click.
        s_.meter.DirectOpen = false;
        showEstablish();
    });
    connect(cmdOneNo, &QPushButton::clicked, this, [this] {
        if (linkIsBusy(s_)) return;
        // Several meters share the bus, so an address is needed before Establish is offered.
        s_.meter.MultiDrop = true;
        lblInitial->show();
        txtInitial->show();
        txtInitial->setEnabled(true);
        txtInitial->setFocus();
    });
    // The filter catches the right-click on YES and the Enter key in the address box.
    cmdOneYes->installEventFilter(this);
    txtInitial->installEventFilter(this);
}

void CommunicationsWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The window has a fixed size: its one Resize comes with the first show.
    if (shownOnce_) return;
    shownOnce_ = true;
    onResize();
}

// Puts the question and address widgets back into their hidden, disabled state as built.
void CommunicationsWindow::onResize() {
    cmdOneYes->hide();
    cmdOneYes->setEnabled(false);
    cmdOneNo->hide();
    cmdOneNo->setEnabled(false);
    txtInitial->hide();
    txtInitial->setEnabled(false);
    lblInitial->hide();
}

// Once answered, the bus choice is fixed: the other two bus buttons are hidden and disabled. Focus
// goes to YES so the keyboard can answer at once.
void CommunicationsWindow::askOneMeter(QPushButton* keep) {
    lblOne->show();
    cmdOneYes->show();
    cmdOneYes->setEnabled(true);
    cmdOneNo->show();
    cmdOneNo->setEnabled(true);
    for (QPushButton* b : {cmd232, cmd485FD, cmd485HD}) {
        if (b == keep) continue;
        b->hide();
        b->setEnabled(false);
    }
    cmdOneYes->setFocus();
}

bool CommunicationsWindow::eventFilter(QObject* watched, QEvent* e) {
    // The check is made on release, as a click would be, and only for the right button.
    if (watched == cmdOneYes && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
        // The right-click on YES: a counter at address 0, opened without
        // identification from Establish.
        if (!linkIsBusy(s_)) {
            // DirectOpen is set before Establish is shown; the Establish window reads it when a
            // button is released over its Establish button.
            s_.meter.DirectOpen = true;
            showEstablish();
            s_.meter.MeterAddr = "0";
            s_.meter.setFamily(Family::Counter);
        }
    } else if (watched == txtInitial && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Both the main Return key and the keypad Enter commit the address. Returning true
        // consumes the key so the line edit never sees it.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            addressEntered();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void CommunicationsWindow::addressEntered() {
    if (linkIsBusy(s_)) return;
    cmdOneNo->setFocus();
    // The text is taken as bytes; SetAddressFromText stores the address only when it accepts the
    // text.
    const std::string text = platform::bytes(txtInitial->text());
    // Only one or two digits: "5.5" or "1e1" would pass a range check on
    // their value and then be taken as address 0, which every meter answers.
    if (!SetAddressFromText(s_, text)) {
        // The box is cleared and the cursor put back at the start, so the user retypes the address
        // after the message.
        txtInitial->clear();
        txtInitial->setCursorPosition(0);
        s_.dialogs.message(kAddressRefused, "Error", platform::Buttons::Ok,
                           platform::Icon::Exclamation);
        return;
    }
    showEstablish();
}

// The window is created once, with this window as its parent, and is then reused. Main Menu closes
// this window; Change Address brings this window back so another address can be typed.
EstablishWindow* CommunicationsWindow::establishWindow() {
    if (!ec_) {
        ec_ = new EstablishWindow(s_, hooks_, this);
        connect(ec_, &EstablishWindow::mainMenuChosen, this, [this] { close(); });
        connect(ec_, &EstablishWindow::changeAddressChosen, this, [this] {
            show();
            raise();
            activateWindow();
        });
    }
    return ec_;
}

// raise and activateWindow bring the window to the front even when it is already shown behind
// another.
void CommunicationsWindow::showEstablish() {
    EstablishWindow* ec = establishWindow();
    ec->show();
    ec->raise();
    ec->activateWindow();
}

} // namespace meterlink
