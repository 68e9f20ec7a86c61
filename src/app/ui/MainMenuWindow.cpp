/*
 * The program's main menu window. It holds a help panel, send and receive indicators, command and
 * value boxes, and a hidden status label and OK button, all under a menu bar built from kMenus and
 * kMenuEntries. buildMenus creates each menu the first time an entry needs it and stores menus and
 * actions by enum slot, so action and menu find them by Menu or MenuEntry, while the name-based
 * lookups go through findChild. reached enables menus as the link advances, and onMenuOpened
 * tidies the window as each menu opens. On each return to the main menu, activate refreshes the
 * title, the counter-only entries and raw sending. Closing runs endRun, which either defers to
 * requestEnd or hides the window and ends the program once.
 */
#include "app/ui/MainMenuWindow.h"

#include "app/Ending.h"
#include "app/ui/PictureBox.h"
#include "app/ui/WindowRoles.h"
#include "link/Identify.h"
#include "platform/ui/WidgetKit.h"
#include "session/WindowRole.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

namespace app {

using session::Family;
using session::Milestone;
using session::Session;

namespace {

const char* const kHelpText =
    "MAIN MENU\n\n"
    "File - Exit: close the port and end the program.\n"
    "Meter - Get Setup: read the meter's setup.\n"
    "Resets: reset the meter, its function, latched alarms, peak or remote display.\n"
    "Readings: latest or peak value, or the meter's continuous output as a list, "
    "plot, graph or large display.\n"
    "Memory: the meter's non-volatile memory, custom curves and RAM as tables.\n"
    "Remote Display: drive the meter's remote-display modes.\n"
    "Custom Command: type a meter command in the Command box and press Enter.\n"
    "Jumpers: the serial board's jumper settings.\n"
    "NVMFile: save the meter's memory to a file, load it back, or send a test file.";

} // namespace

MainMenuWindow::MainMenuWindow(Session& s, QWidget* parent) : QMainWindow(parent), s_(s) {
    setObjectName("frmMMenuP");
    platform::setWindowRole(this, session::WindowRole::Other);
    setWindowTitle(" MENU");
    setFont(platform::font("Times New Roman", 9));
    resize(platform::twips(9465), platform::twips(6480));

    // The default way to end is leaving the event loop; endRun hands this to endProgram.
    endApplication = [] { leaveEventLoop(); };

    // The client area must exist before the filter loop below, which installs the filter only on
    // the children present at that point; a control added later gets no filter.
    buildClientArea();
    buildMenus();

    // The window sees key presses before its controls (F1 anywhere).
    for (QWidget* w : centralWidget()->findChildren<QWidget*>())
        w->installEventFilter(this);
}

void MainMenuWindow::buildClientArea() {
    auto* area = new QWidget(this);
    setCentralWidget(area);

    picInitText_ = new PictureBox(area);
    picInitText_->setObjectName("picInitText");
    picInitText_->setFont(platform::font("Times New Roman", 10.5));
    platform::placeTwips(picInitText_, 0, 0, 9465, 2535);

    auto label = [area](const char* name, const char* caption, int left, int top, int width,
                        int height) {
        auto* l = new QLabel(QString::fromLatin1(caption), area);
        l->setObjectName(name);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        platform::placeTwips(l, left, top, width, height);
        return l;
    };
    auto textBox = [area](const char* name, int left, int top, int width, int height) {
        auto* t = new QLineEdit(area);
        t->setObjectName(name);
        // One line each: a pasted second line would be sent or stored
        // without ever being seen.
        platform::keepFirstLine(t);
        platform::placeTwips(t, left, top, width, height);
        return t;
    };
    auto indicator = [area, this](const char* name, int left, int top) {
        auto* l = new QLabel(area);
        l->setObjectName(name);
        l->setFrameStyle(QFrame::Box | QFrame::Plain);
        // The send and receive indicators start as white boxes.
        platform::setBackground(l, s_.colours.ClrWhite);
        platform::placeTwips(l, left, top, 255, 255);
        return l;
    };

    lblFileName_ =
        label("lblFileName", " Enter Name of Custom Curve Parameter File (Extension .PRM)", 120,
              2640, 6000, 285);
    txtFileName_ = textBox("txtFileName", 6240, 2595, 3000, 375);
    for (QWidget* w : {static_cast<QWidget*>(lblFileName_), static_cast<QWidget*>(txtFileName_)}) {
        w->hide();
        w->setEnabled(false);
    }

    lblSend_ = label("lblSend", "Send", 240, 3120, 600, 255);
    lblSendC_ = indicator("lblSendC", 840, 3120);
    lblRcv_ = label("lblRcv", "Receive", 1320, 3120, 840, 255);
    lblRcvC_ = indicator("lblRcvC", 2160, 3120);
    lblCommand_ = label("lblCommand", " Command", 2640, 3090, 1080, 315);
    txtCommand_ = textBox("txtCommand", 3720, 3060, 5520, 375);
    lblValue_ = label("lblValue", " Value", 2640, 3570, 1080, 315);
    txtValue_ = textBox("txtValue", 3720, 3540, 5520, 375);

    lblGPText_ = label("lblGPText", "Getting data from the DPM", 1200, 4200, 7065, 495);
    lblGPText_->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblGPText_->setAlignment(Qt::AlignCenter);
    lblGPText_->hide();

    cmdOK_ = new QPushButton("OK", area);
    cmdOK_->setObjectName("cmdOK");
    platform::placeTwips(cmdOK_, 4125, 4920, 1215, 435);
    cmdOK_->hide();
}

namespace {

// Menu::File (1) takes slot 0 and Menu::Tools (10) takes slot 9.
std::size_t slotOf(Menu m) {
    // The bar has no slot: it wraps round past the end, and at() throws.
    return static_cast<std::size_t>(m) - 1;
}

// A menu is off with everything under it, its title on the bar (or in its
// parent menu) too.
void enableMenu(QMenu& m, bool on) {
    m.menuAction()->setEnabled(on);
    m.setEnabled(on);
}

} // namespace

void MainMenuWindow::buildMenus() {
    QMenuBar* bar = menuBar();

    // A menu takes its place in its parent where its first entry comes, so
    // the entries' order is the menus' order too.
    auto container = [this, bar](Menu m, auto& self) -> QWidget* {
        if (m == Menu::Bar) return bar;
        // made is a reference into menus_, so assigning it below records the menu for later
        // lookups and later calls return it at once.
        QMenu*& made = menus_.at(slotOf(m));
        if (made) return made;
        const MenuRow& row = rowOf(m);
        const QString caption = QString::fromLatin1(row.caption);
        // The parent is built first by recursion. The first Non-Volatile entry (MainNv) creates
        // Memory on the bar and then Non-Volatile inside it, before Memory's own RAM entry comes.
        QWidget* parent = self(row.parent, self);
        made =
            parent == bar ? bar->addMenu(caption) : static_cast<QMenu*>(parent)->addMenu(caption);
        made->setObjectName(row.name);
        // The menu and its title action share the row's name, so a lookup by name can reach either
        // one.
        made->menuAction()->setObjectName(row.name);
        // Each menu reports its opening with its own Menu value, which picks the tidy-up in
        // onMenuOpened.
        connect(made, &QMenu::aboutToShow, this, [this, m] { onMenuOpened(m); });
        return made;
    };

    for (const MenuEntryRow& row : kMenuEntries) {
        QWidget* into = container(row.menu, container);
        const QString caption = QString::fromLatin1(row.caption);
        // Entries whose menu is Menu::Bar (here only Custom Command) become actions directly on
        // the bar.
        QAction* a =
            into == bar ? bar->addAction(caption) : static_cast<QMenu*>(into)->addAction(caption);
        a->setObjectName(row.name);
        if (row.shortcut) a->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut)));
        if (row.flags & kCheckable) a->setCheckable(true);
        // VF-only entries start hidden and disabled; activate decides them once the meter is
        // known.
        if (row.flags & kVfCurveOnly) {
            a->setVisible(false);
            a->setEnabled(false);
        }
        // Each action is stored at its entry's enum index, the slot that action(MenuEntry) reads
        // back.
        entries_.at(indexOf(row.entry)) = a;
    }

    // Exit closes the window, so it goes through closeEvent and endRun.
    connect(&action(MenuEntry::Exit), &QAction::triggered, this, [this] { close(); });
}

QAction& MainMenuWindow::action(MenuEntry entry) const {
    return *entries_.at(indexOf(entry));
}

QMenu& MainMenuWindow::menu(Menu m) const {
    return *menus_.at(slotOf(m));
}

void MainMenuWindow::setMenuEnabled(Menu m, bool on) {
    enableMenu(menu(m), on);
}

QAction* MainMenuWindow::action(const QString& objectName) const {
    // A name that belongs to a menu gives that menu's title action, so names of menus and names of
    // entries are handled alike.
    if (QMenu* m = menu(objectName)) return m->menuAction();
    return findChild<QAction*>(objectName);
}

QMenu* MainMenuWindow::menu(const QString& objectName) const {
    return findChild<QMenu*>(objectName);
}

void MainMenuWindow::setMenuEnabled(const std::string& objectName, bool on) {
    const QString name = QString::fromStdString(objectName);
    // A menu name switches the menu together with everything under it, any other known name
    // switches a single action, and an unknown name does nothing.
    if (QMenu* m = menu(name))
        enableMenu(*m, on);
    else if (QAction* a = action(name))
        a->setEnabled(on);
}

// Milestones only turn menus on, except a failed link, which takes Readings away again.
void MainMenuWindow::reached(Milestone milestone) {
    switch (milestone) {
    case Milestone::LinkEstablished:
        setMenuEnabled(Menu::Meter, true);
        setMenuEnabled(Menu::Readings, true);
        break;
    case Milestone::LinkFailed:
        setMenuEnabled(Menu::Readings, false);
        break;
    case Milestone::SetupRead:
        for (Menu m : {Menu::Readings, Menu::Memory, Menu::RemoteDisplay})
            setMenuEnabled(m, true);
        for (MenuEntry e :
             {MenuEntry::CustomCommand, MenuEntry::List, MenuEntry::Plot, MenuEntry::Graph})
            action(e).setEnabled(true);
        break;
    }
}

// Opening Meter or Readings does all three tidy-ups. Resets and Memory leave the OK button and
// status label as they are, and Remote Display only clears the help area. Non-Volatile, NVMFile
// and Tools change nothing.
void MainMenuWindow::onMenuOpened(Menu opened) {
    switch (opened) {
    case Menu::File:
        clearHelpArea();
        hideOkAndStatus();
        break;
    case Menu::Meter:
    case Menu::Readings:
        rawSendOff();
        clearHelpArea();
        hideOkAndStatus();
        txtCommand_->setFocus();
        break;
    case Menu::Resets:
    case Menu::Memory:
        clearHelpArea();
        rawSendOff();
        txtCommand_->setFocus();
        break;
    case Menu::Jumpers:
        clearHelpArea();
        hideOkAndStatus();
        txtCommand_->setFocus();
        break;
    case Menu::RemoteDisplay:
        clearHelpArea();
        break;
    case Menu::Bar:
    case Menu::NonVolatile:
    case Menu::NvmFile:
    case Menu::Tools:
        break;
    }
}

void MainMenuWindow::activate() {
    // The title becomes "MENU - " followed by the meter type name.
    setWindowTitle(QStringLiteral("MENU - ") + platform::latin1(s_.meter.MeterTypeName));

    putAwayForMainMenu();

    unsetCursor();

    // Only a counter with a VF curve sees the two VF entries. Remote Display is enabled for any
    // counter and disabled for every other family; between this and SetupRead's enabling,
    // whichever runs last decides.
    const bool counter = s_.meter.family() == Family::Counter;
    const bool vf = counter && s_.meter.HasVFCurve;
    for (const MenuEntryRow& row : kMenuEntries)
        if (row.flags & kVfCurveOnly) {
            action(row.entry).setVisible(vf);
            action(row.entry).setEnabled(vf);
        }
    setMenuEnabled(Menu::RemoteDisplay, counter);

    // Each return to the main menu turns raw sending and hex escapes off.
    rawSendOff();
}

void MainMenuWindow::rawSendOff() {
    s_.link.RawSend = false;
    s_.console.HexEscapes = false;
}

void MainMenuWindow::clearHelpArea() {
    picInitText_->clear();
}

void MainMenuWindow::hideOkAndStatus() {
    cmdOK_->hide();
    lblGPText_->hide();
}

void MainMenuWindow::showHelp() {
    s_.dialogs.message(kHelpText, "Help", platform::Buttons::Ok, platform::Icon::Information);
}

bool MainMenuWindow::event(QEvent* e) {
    if (e->type() == QEvent::WindowDeactivate) {
        // A message, input or file box is part of what this window is doing
        // (e.g. a mode C notice while raw sending is on), and a switch to
        // another application is no visit to another window of ours: coming
        // back from either is not a return to the main menu.
        QWidget* now = QApplication::activeWindow();
        // Leaving for a box or for another application sets the flag, while leaving for another
        // program window clears it.
        leftForBox_ = now != this && !isProgramWindow(now);
    } else if (e->type() == QEvent::WindowActivate) {
        // The flag is read and cleared in one step, so only the first activation after a box is
        // skipped.
        const bool fromBox = leftForBox_;
        leftForBox_ = false;
        // While a reading window has its place, the return is its showing
        // this window again, not an activation that arrives meanwhile.
        if (!fromBox && !awayForReading_) activate();
    }
    return QMainWindow::event(e);
}

void MainMenuWindow::leaveForReadingWindow() {
    awayForReading_ = true;
}

void MainMenuWindow::backFromReadingWindow() {
    // The flag is cleared before show() or activateWindow(), so the activation these bring is no
    // longer held back by it.
    const bool away = awayForReading_;
    awayForReading_ = false;
    if (!isVisible())
        show(); // which runs the activation
    else if (away)
        activate(); // the reading window ended before this window was hidden
    raise();
    activateWindow();
}

void MainMenuWindow::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // Not every window system activates a window that is shown; showing
    // counts as a return to the main menu too.
    awayForReading_ = false;
    activate();
}

void MainMenuWindow::keyPressEvent(QKeyEvent* e) {
    // Keys that reach the window directly, or that the filtered controls pass on, meet the same F1
    // check.
    if (e->key() == Qt::Key_F1) {
        showHelp();
        return;
    }
    QMainWindow::keyPressEvent(e);
}

bool MainMenuWindow::eventFilter(QObject* watched, QEvent* e) {
    // F1 from any filtered control is taken here and consumed, so the control never receives it.
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F1) {
        showHelp();
        return true;
    }
    return QMainWindow::eventFilter(watched, e);
}

void MainMenuWindow::closeEvent(QCloseEvent* e) {
    // Only a requestEnd that returns false keeps the window open.
    if (endRun())
        e->accept();
    else
        e->ignore();
}

bool MainMenuWindow::endRun() {
    // Once the program is ending (from here or the communications windows),
    // closing this window is part of that, not a second end.
    if (ending_ || s_.link.ending) return true;
    // When requestEnd is set, it alone decides, and ending_ is left unset.
    if (requestEnd) return requestEnd();
    // ending_ is set before hide() and endProgram, so a close that arrives during them returns
    // true at once instead of ending a second time.
    ending_ = true;
    hide();
    endProgram(s_, this, endApplication);
    return true;
}

} // namespace app
