/*
 * Chooses the serial port and baud rate, runs the connection scan through meterlink::establish and
 * shows how it went. The first show loads the settings file into s_.settings and marks the
 * matching options. Later reloads happen on a real size change, or on a show after the window was
 * closed, and then resetToLoaded first clears the previous result. Port and rate clicks write
 * s_.settings directly. Marking done from code only shows a choice and never runs a click handler.
 * While a scan runs, scanning_ blocks the option handlers, reloads, closing and a second
 * Establish. Exit during the scan only asks it to stop, and the program ends once the scan
 * returns. A direct open arranged from the Communications window runs from the button-release
 * filter. The main menu, quitting and milestone reports go through the hooks.
 */
#include "link/ui/EstablishWindow.h"

#include "link/Establish.h"
#include "link/Identify.h"
#include "link/Protocol.h"
#include "link/Transport.h"
#include "platform/ui/WidgetKit.h"
#include "session/WindowRole.h"

#include <QCloseEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

#include <string>

namespace meterlink {

using session::Milestone;
using session::Session;

namespace {

std::string portText(int n) {
    return std::to_string(n);
}

// Builds object names with an index, for example arrayName("optECC", 3) gives "optECC(3)".
QString arrayName(const char* name, int i) {
    return QString::fromLatin1(name) + "(" + QString::number(i) + ")";
}

// Captions for rate indexes 0 to 6; index 7 is "Unknown" and is built separately.
const char* const kBaudCaptions[7] = {"  300", "  600", " 1200", " 2400",
                                      " 4800", " 9600", "19200"};

} // namespace

EstablishWindow::EstablishWindow(Session& s, LinkWindowHooks hooks, QWidget* parent)
    : QWidget(parent), s_(s), hooks_(std::move(hooks)), settingsFile_(s) {
    build();
}

void EstablishWindow::build() {
    setObjectName("frmEC");
    platform::setWindowRole(this, session::WindowRole::Communications);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle("Establish Communications");
    // The size is not fixed, unlike the Communications window. Each later change of size reloads
    // the settings through resizeEvent.
    resize(platform::twips(9480), platform::twips(6765));
    platform::setBackground(this, s_.colours.ClrSilver);
    setFont(platform::font("MS Sans Serif", 8.25));

    const QFont times12 = platform::font("Times New Roman", 12);

    fraECC = new QGroupBox("Com Ports", this);
    fraECC->setObjectName("fraECC");
    fraECC->setFont(times12);
    platform::placeTwips(fraECC, 240, 120, 2055, 4455);
    // Ten port options. Index 0, "Unknown 1,2", stands for Com 1 and Com 2 together and sets
    // BothPorts when clicked; indexes 1 to 9 are those port numbers.
    for (int i = 0; i < 10; ++i) {
        auto* o =
            new QRadioButton(i == 0 ? QString("Unknown 1,2") : "Com " + QString::number(i), fraECC);
        o->setObjectName(arrayName("optECC", i));
        platform::placeTwips(o, 120, 360 + i * 390, 1815, 330);
        // i is captured by value, so each option reports its own index.
        connect(o, &QRadioButton::clicked, this, [this, i] { portOptionClicked(i); });
        optECC[size_t(i)] = o;
    }
    // Which device each port number stands for on this machine.
    optECC[0]->setToolTip(platform::latin1("Com 1: " + s_.LinkPort.deviceFor(1) +
                                           "\nCom 2: " + s_.LinkPort.deviceFor(2)));
    for (int i = 1; i < 10; ++i)
        optECC[size_t(i)]->setToolTip(
            platform::latin1("Com " + portText(i) + ": " + s_.LinkPort.deviceFor(i)));

    lblPortDevice = new QLabel(this);
    lblPortDevice->setObjectName("lblPortDevice");
    lblPortDevice->setFont(platform::font("Tahoma", 8, false));
    lblPortDevice->setWordWrap(true);
    lblPortDevice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    platform::placeTwips(lblPortDevice, 240, 4620, 4215, 555);

    fraVCP = new QGroupBox("Other Com Port", this);
    fraVCP->setObjectName("fraVCP");
    fraVCP->setFont(platform::font("Tahoma", 9.75));
    platform::placeTwips(fraVCP, 2520, 120, 1935, 915);
    // Ports of 10 and above have no option and are typed here.
    txtVP = new QLineEdit("0", fraVCP);
    txtVP->setObjectName("txtVP");
    txtVP->setAlignment(Qt::AlignCenter);
    txtVP->setMaxLength(2); // the settings file holds two digits of port number
    platform::keepFirstLine(txtVP);
    platform::placeTwips(txtVP, 480, 390, 975, 375);
    // textEdited fires only on the user's typing, not on setText, so the loadSettings and
    // resetToLoaded calls that set the box do not unmark the port options.
    connect(txtVP, &QLineEdit::textEdited, this, [this] { otherPortEdited(); });
    txtVP->installEventFilter(this);

    fraECB = new QGroupBox("Baud Rate", this);
    fraECB->setObjectName("fraECB");
    fraECB->setFont(times12);
    platform::placeTwips(fraECB, 2520, 1140, 1935, 3435);
    for (int i = 0; i < 8; ++i) {
        auto* o = new QRadioButton(i == 7 ? QString("Unknown") : QString(kBaudCaptions[i]), fraECB);
        o->setObjectName(arrayName("optECB", i));
        // "Unknown" (i = 7) takes the top row and the rates move down one. For example, i = 0
        // ("300") goes in row 1, at 360 + 375 twips.
        const int row = i == 7 ? 0 : i + 1;
        platform::placeTwips(o, 120, 360 + row * 375, 1695, 330);
        connect(o, &QRadioButton::clicked, this, [this, i] { baudOptionClicked(i); });
        optECB[size_t(i)] = o;
    }

    fraProtocol = new QGroupBox("Serial Protocol", this);
    fraProtocol->setObjectName("fraProtocol");
    fraProtocol->setFont(times12);
    platform::placeTwips(fraProtocol, 4680, 120, 2415, 1515);
    const char* protocols[3] = {"Quorin ASCII", "Modbus RTU", "Modbus ASCII"};
    for (int i = 0; i < 3; ++i) {
        auto* o = new QRadioButton(protocols[i], fraProtocol);
        o->setObjectName(arrayName("optProtocol", i));
        platform::placeTwips(o, 120, 360 + i * 360, 2175, 330);
        optProtocol[size_t(i)] = o;
    }

    auto button = [&](QPushButton*& b, const char* name, const char* caption, int top) {
        b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setFont(times12);
        platform::placeTwips(b, 7320, top, 1935, 555);
    };
    button(cmdEstablish, "cmdEstablish", "Establish", 120);
    button(cmdMMenuSC, "cmdMMenuSC", "Main Menu", 795);
    button(cmdExitSC, "cmdExitSC", "Exit", 1470);
    button(cmdChangeAddr, "cmdChangeAddr", "Change Address", 2145);
    // Main Menu stays disabled until a scan succeeds; Change Address stays hidden until a failure
    // on a multi-drop bus.
    cmdMMenuSC->setEnabled(false);
    cmdChangeAddr->setEnabled(false);
    cmdChangeAddr->hide();
    connect(cmdEstablish, &QPushButton::clicked, this, [this] { establish(); });
    connect(cmdMMenuSC, &QPushButton::clicked, this, [this] { mainMenuClicked(); });
    connect(cmdExitSC, &QPushButton::clicked, this, [this] { exitClicked(); });
    connect(cmdChangeAddr, &QPushButton::clicked, this, [this] { changeAddressClicked(); });
    cmdEstablish->installEventFilter(this);

    const QFont tahoma = platform::font("Tahoma", 9.75);
    lblMeterT = new QLabel("Meter Type ", this);
    lblMeterT->setObjectName("lblMeterT");
    lblMeterT->setFont(tahoma);
    lblMeterT->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    platform::placeTwips(lblMeterT, 4200, 3480, 1665, 375);
    lblMType = new QLabel(this);
    lblMType->setObjectName("lblMType");
    lblMType->setFont(tahoma);
    lblMType->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    platform::placeTwips(lblMType, 5895, 3450, 3360, 435);

    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setFont(times12);
    Label1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Label1->setWordWrap(true);
    platform::placeTwips(Label1, 240, 5280, 9015, 855);

    lblSettingsFolder = new QLabel(this);
    lblSettingsFolder->setObjectName("lblSettingsFolder");
    lblSettingsFolder->setFont(platform::font("Tahoma", 8, false));
    lblSettingsFolder->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    platform::placeTwips(lblSettingsFolder, 240, 6210, 9015, 330);
}

// ---- window events

void EstablishWindow::resizeEvent(QResizeEvent* e) {
    // Reloads only after the first load, and only when the size really changed.
    QWidget::resizeEvent(e);
    // The first size comes with the first show (showEvent does that one).
    if (loadedOnce_ && e->oldSize() != e->size()) onResize();
}

void EstablishWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // A show after a hide, without a close, keeps the current choices and result. After a close,
    // reloadOnShow_ clears the window and reloads it from the settings file.
    if (loadedOnce_ && !reloadOnShow_) return;
    if (reloadOnShow_) resetToLoaded();
    loadedOnce_ = true;
    reloadOnShow_ = false;
    onResize();
}

void EstablishWindow::closeEvent(QCloseEvent* e) {
    // Refused while scanning, so the port is not closed under the scan.
    if (scanning_) { // the scan still uses the port
        e->ignore();
        return;
    }
    if (s_.LinkPort.isOpen()) s_.LinkPort.close();
    reloadOnShow_ = true; // shown again, it starts afresh like a new window
    e->accept();
}

bool EstablishWindow::eventFilter(QObject* watched, QEvent* e) {
    if (watched == cmdEstablish && e->type() == QEvent::MouseButtonRelease) {
        // Any button released over Establish opens directly after the
        // right-click on YES; a left click goes on to Establish as well.
        auto* me = static_cast<QMouseEvent*>(e);
        // The release must land inside the button, so dragging off the button before releasing
        // does nothing.
        if (s_.meter.DirectOpen && cmdEstablish->rect().contains(me->position().toPoint())) {
            directOpen();
            if (me->button() == Qt::LeftButton) {
                // The main menu shown by the direct open hides this window,
                // which cancels the button's own click: run it from here.
                cmdEstablish->setDown(false);
                // establish itself refuses while a scan or another exchange is in progress.
                if (cmdEstablish->isEnabled()) establish();
                return true;
            }
        }
    } else if (watched == txtVP && e->type() == QEvent::FocusOut) {
        // Leaving the box is what commits a typed port to s_.settings.ComPort.
        otherPortLeft();
    }
    return QWidget::eventFilter(watched, e);
}

void EstablishWindow::onResize() {
    // Reloading now would change the port and rate under the scan.
    if (scanning_) return;
    // Change Address is hidden again on each reload, until the next multi-drop failure.
    cmdChangeAddr->hide();
    cmdChangeAddr->setEnabled(false);
    loadSettings();
}

// Clears the last result and port marks, and puts the Other Com Port box back to "0", before
// onResize reloads the choices.
void EstablishWindow::resetToLoaded() {
    platform::setBackground(Label1, s_.colours.ClrSilver);
    Label1->clear();
    platform::setBackground(lblMType, s_.colours.ClrSilver);
    lblMType->clear();
    cmdMMenuSC->setEnabled(false);
    cmdEstablish->setEnabled(true);
    BothPorts = false;
    AllBauds = false;
    clearPortOptions();
    txtVP->setText("0");
}

void EstablishWindow::loadSettings() {
    // settingsFile_.load fills s_.settings, which is read just below.
    settingsFile_.load();
    // An installed program keeps these in the user's configuration folder.
    const QString folder = QFile::decodeName(s_.appFolder.c_str());
    lblSettingsFolder->setText("Settings and ports: " + folder);
    lblSettingsFolder->setToolTip(folder);
    const auto& st = s_.settings;
    setWindowTitle(platform::latin1(establishTitle(s_.meter.MeterTypeName)));
    // A port from 0 to 9 is marked among the options. A higher port is shown only in the box, with
    // every option unmarked; for example ComPort 12 gives the box "12".
    if (st.ComPort < 10) {
        txtVP->clear();
        markPort(st.ComPort);
    } else {
        clearPortOptions();
        txtVP->setText(QString::number(st.ComPort));
    }
    // markBaud ignores an index outside 0 to 7, leaving the marks as they were.
    markBaud(st.BaudIdx);
    showPortDevice();
}

// ---- option and box events

void EstablishWindow::portOptionClicked(int i) {
    if (scanning_) return;
    txtVP->clear();
    // Port 0 is stored as is and sets BothPorts, so the scan tries both Com 1 and Com 2.
    s_.settings.ComPort = std::int16_t(i);
    BothPorts = i == 0;
    cmdEstablish->setEnabled(true);
    optECC[size_t(i)]->setChecked(true);
    showPortDevice();
}

void EstablishWindow::baudOptionClicked(int i) {
    if (scanning_) return;
    s_.settings.BaudIdx = std::int16_t(i);
    cmdEstablish->setEnabled(true);
}

void EstablishWindow::otherPortEdited() {
    if (scanning_) return;
    cmdEstablish->setEnabled(true);
    // The options are unmarked at once, but ComPort changes only when focus leaves the box
    // (otherPortLeft).
    clearPortOptions();
    // A port typed here replaces the "Unknown 1,2" choice along with its mark.
    BothPorts = false;
    showPortDevice();
}

void EstablishWindow::otherPortLeft() {
    if (scanning_) return;
    // An empty box (only passed through) leaves the marked port in place.
    if (txtVP->text().trimmed().isEmpty()) return;
    // The box holds at most two characters, so the stored port is 0 to 99 when the text is digits.
    s_.settings.ComPort = toInt16(numericValue(platform::bytes(txtVP->text())));
    showPortDevice();
}

// ---- marking choices from code: shows them, runs no Click action

void EstablishWindow::markPort(int port) {
    // A port of 10 or more marks no option.
    if (port >= 0 && port < 10) optECC[size_t(port)]->setChecked(true);
}

void EstablishWindow::markBaud(int idx) {
    if (idx >= 0 && idx < 8) optECB[size_t(idx)]->setChecked(true);
}

// An auto-exclusive radio button cannot be unchecked on its own, so exclusivity is switched off
// around each setChecked(false).
void EstablishWindow::clearPortOptions() {
    for (auto* o : optECC) {
        o->setAutoExclusive(false);
        o->setChecked(false);
        o->setAutoExclusive(true);
    }
}

// The device comes from "Unknown 1,2" (both devices), else from the marked option, else from the
// box. For example, no mark and a box of "12" shows "Com 12: " and its device; an empty box or "0"
// shows nothing.
void EstablishWindow::showPortDevice() {
    auto& port = s_.LinkPort;
    std::string text;
    if (optECC[0]->isChecked()) {
        text = "Com 1: " + port.deviceFor(1) + "\nCom 2: " + port.deviceFor(2);
    } else {
        int n = 0;
        for (int i = 1; i < 10; ++i)
            if (optECC[size_t(i)]->isChecked()) n = i;
        if (n == 0) n = int(leadingDecimal(platform::bytes(txtVP->text())));
        if (n > 0) text = "Com " + portText(n) + ": " + port.deviceFor(n);
    }
    lblPortDevice->setText(platform::latin1(text));
    txtVP->setToolTip(lblPortDevice->text());
}

void EstablishWindow::showWhyPortFailed() {
    // The port itself could not be opened: say why under the device it
    // stands for (a network server names its host and the reason).
    const std::string why = s_.LinkPort.errorText();
    // The reason is added only when the open itself failed and the port gives a reason; it goes
    // below the device text.
    if (!s_.meter.PortFail || why.empty()) return;
    lblPortDevice->setText(lblPortDevice->text() + "\n" + platform::latin1(why));
}

// Only the port and rate frames are switched, so the protocol options stay live during a scan.
void EstablishWindow::setChoicesEnabled(bool on) {
    fraECC->setEnabled(on);
    fraVCP->setEnabled(on);
    fraECB->setEnabled(on);
}

// ---- Establish

void EstablishWindow::establish() {
    // One exchange at a time: not while another is in progress, and not a
    // second scan from this button while the window stays live during one.
    if (scanning_ || linkIsBusy(s_)) return;
    // scanning_ is set before any waiting, because the windows stay live during the scan's waits
    // and their handlers test it.
    scanning_ = true;
    setChoicesEnabled(false);
    cmdEstablish->setEnabled(false);
    cmdMMenuSC->setEnabled(false);
    cmdChangeAddr->setEnabled(false);

    platform::setBackground(Label1, s_.colours.ClrSilver);
    Label1->clear();
    platform::setBackground(lblMType, s_.colours.ClrSilver);
    lblMType->clear();

    EstablishProgress progress;
    // Marks each port and rate as the scan tries them. Because marking runs no click handler, the
    // scan alone sets s_.settings.
    progress.attempting = [this](std::int16_t port, std::int16_t baudIdx) {
        markPort(port);
        markBaud(baudIdx);
        showPortDevice();
    };
    // Polled by the scan; Exit sets exitRequested_ to stop it.
    progress.stopRequested = [this] { return exitRequested_; };
    const EstablishOutcome outcome = meterlink::establish(s_, settingsFile_, BothPorts, progress);
    AllBauds = outcome.allBauds;
    // The scan has returned, so closing and the choices work again before any exit below.
    scanning_ = false;
    setChoicesEnabled(true);

    // Exit was pressed during the scan, so the program ends now and no result is shown.
    if (exitRequested_) {
        exitNow();
        return;
    }
    // The program is ending under the scan: nothing more to show.
    if (outcome.stopped) return;
    if (outcome.established)
        successDisplay();
    else
        failureDisplay();
}

void EstablishWindow::successDisplay() {
    const auto& st = s_.settings;
    const auto& m = s_.meter;
    platform::setBackground(Label1, s_.colours.ClrGreen);
    // Built from the settings the scan left: ComPort, the BaudList entry at BaudIdx, and the
    // address as shown.
    Label1->setText(platform::latin1(" Communication Established on Com " + portText(st.ComPort) +
                                     ", Baud = " + st.BaudList[size_t(st.BaudIdx)] +
                                     ", Address = " + m.MeterAddrShown));
    platform::setBackground(lblMType, s_.colours.ClrGreen);
    lblMType->setText(platform::latin1(m.MeterTypeName));
    cmdMMenuSC->setEnabled(true);
    cmdMMenuSC->setFocus();
    // Establish stays disabled after a success until a choice is changed or the window is reset.
    cmdEstablish->setEnabled(false);
    report(Milestone::LinkEstablished);
}

void EstablishWindow::failureDisplay() {
    const auto& st = s_.settings;
    const auto& m = s_.meter;
    // The text names both ports when BothPorts is set, and all rates when the scan tried every
    // rate. Otherwise it names the single port and usableBaud(). The address is added only on a
    // multi-drop bus.
    std::string where = BothPorts ? "Both Ports" : "Port " + portText(st.ComPort);
    std::string rate = AllBauds ? "All Baud Rates" : "Baud = " + st.usableBaud();
    if (m.MultiDrop) rate += ", Address = " + m.MeterAddrShown;

    platform::setBackground(Label1, s_.colours.ClrRed);
    Label1->setText(platform::latin1(" Communication Failed - " + where + " failed at " + rate));
    showWhyPortFailed();
    cmdMMenuSC->setEnabled(false);
    cmdMMenuSC->setDefault(false);
    cmdEstablish->setEnabled(true);
    // On a multi-drop bus, Change Address is offered so another address can be tried from the
    // Communications window.
    if (m.MultiDrop) {
        cmdChangeAddr->setEnabled(true);
        cmdChangeAddr->show();
        cmdChangeAddr->setFocus();
    } else {
        cmdEstablish->setFocus();
    }
    report(Milestone::LinkFailed);
}

// Opens the port without identifying a meter, then hands over to the main menu through the hook.
void EstablishWindow::directOpen() {
    if (scanning_ || linkIsBusy(s_)) return;
    // "Unknown" has no rate of its own: the port opens at 9600, as
    // identification would.
    if (!openPort(s_, false)) {
        platform::setBackground(Label1, s_.colours.ClrRed);
        Label1->setText(platform::latin1(" Communication Failed - Port " +
                                         portText(s_.settings.ComPort) +
                                         " failed at Baud = " + s_.settings.usableBaud()));
        showWhyPortFailed();
        cmdMMenuSC->setEnabled(false);
        cmdEstablish->setEnabled(true);
        report(Milestone::LinkFailed);
        return;
    }
    // Only a successful open reaches the main menu, and only when that hook is set.
    if (hooks_.showMainMenu) hooks_.showMainMenu();
}

// ---- buttons

void EstablishWindow::exitClicked() {
    // During a scan the attempt in progress unwinds at once (its waits end,
    // its receives fail) and the scan stops; then the program ends.
    if (scanning_) {
        // endLink makes the scan's waits return and its receives fail; establish() sees
        // exitRequested_ after the scan returns and calls exitNow.
        exitRequested_ = true;
        endLink(s_);
        return;
    }
    exitNow();
}

void EstablishWindow::exitNow() {
    // The close waits on the event loop, where Exit could be pressed again.
    if (exiting_) return;
    exiting_ = true;
    // CloseLink sends any pending undo before the port is closed, and the application then quits
    // through the hook.
    CloseLink(s_);
    if (hooks_.quitApplication) hooks_.quitApplication();
}

// The hook shows the main menu; the signal makes the Communications window close itself.
void EstablishWindow::mainMenuClicked() {
    if (scanning_ || linkIsBusy(s_)) return;
    if (hooks_.showMainMenu) hooks_.showMainMenu();
    emit mainMenuChosen();
}

void EstablishWindow::changeAddressClicked() {
    if (scanning_ || linkIsBusy(s_)) return;
    // close() goes through closeEvent, which closes the port and sets a fresh reload for the next
    // show. The signal then brings the Communications window back.
    close();
    emit changeAddressChosen();
}

// Each hook may be unset, so every call to a hook is guarded.
void EstablishWindow::report(Milestone milestone) {
    if (hooks_.reached) hooks_.reached(milestone);
}

} // namespace meterlink
