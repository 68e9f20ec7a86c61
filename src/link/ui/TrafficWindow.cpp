/*
 * Shows the traffic log in a TrafficView with a Hex choice and Save, Clear and Close buttons.
 * While the window is shown, the log's changed hook schedules one catch-up on the session pump, so
 * a burst of new lines is taken in at once rather than line by line. Hiding or destroying the
 * window cancels any pending catch-up and drops the hook, and each show reloads the view from the
 * log. Save writes the log's text, in hex or not as the box says, and reports any failure in a
 * message.
 */
#include "link/ui/TrafficWindow.h"

#include "link/ui/TrafficView.h"

#include "platform/TextFiles.h"
#include "platform/ui/WidgetKit.h"
#include "session/WindowRole.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace meterlink {

using session::Session;

namespace {

// Turns an open status into the reason named in the save error message; any status not listed gets
// the general wording.
std::string whyNotWritten(platform::FileReplacer::OpenStatus status) {
    using S = platform::FileReplacer::OpenStatus;
    switch (status) {
    case S::Folder:
        return "it is a folder";
    case S::NotAFile:
        return "it is not a plain file";
    case S::NoFolder:
        return "the folder does not exist";
    default:
        return "the file cannot be written there";
    }
}

} // namespace

TrafficWindow::TrafficWindow(Session& s, TrafficLog& log, QWidget* parent)
    : QWidget(parent, Qt::Window), s_(s), log_(log) {
    setObjectName("frmTraffic");
    setWindowTitle("Traffic");
    platform::setWindowRole(this, session::WindowRole::Other);
    platform::placeTwips(this, 600, 600, 10800, 6000);

    txtTraffic = new TrafficView(log, this);
    txtTraffic->setObjectName("txtTraffic");
    QFont mono = platform::font("Courier New", 9, false);
    mono.setStyleHint(QFont::TypeWriter);
    mono.setFixedPitch(true);
    txtTraffic->setFont(mono);

    chkHex = new QCheckBox("&Hex", this);
    chkHex->setObjectName("chkHex");
    cmdSave = new QPushButton("&Save", this);
    cmdSave->setObjectName("cmdSave");
    cmdClear = new QPushButton("C&lear", this);
    cmdClear->setObjectName("cmdClear");
    cmdClose = new QPushButton("&Close", this);
    cmdClose->setObjectName("cmdClose");

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chkHex);
    buttons->addStretch();
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdClear);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(txtTraffic);
    layout->addLayout(buttons);

    connect(chkHex, &QCheckBox::toggled, this, [this](bool hex) { txtTraffic->setHex(hex); });
    connect(cmdSave, &QPushButton::clicked, this, [this] { saveClicked(); });
    connect(cmdClear, &QPushButton::clicked, this, [this] { clearClicked(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { close(); });
}

TrafficWindow::~TrafficWindow() {
    // A pending catch-up captures this, so it is cancelled and the hook is dropped before the
    // window is gone.
    if (frameTimer_) s_.pump.cancel(frameTimer_);
    log_.changed = nullptr;
    log_.setViewOpen(false);
}

void TrafficWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    log_.changed = [this] { lineAdded(); };
    log_.setViewOpen(true);
    // No hook was set while hidden, so lines that came or left meanwhile are picked up by
    // reloading rather than by catching up.
    txtTraffic->reload();
}

void TrafficWindow::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (frameTimer_) s_.pump.cancel(frameTimer_);
    // Zeroed so that the next line after a show schedules a fresh catch-up.
    frameTimer_ = 0;
    log_.changed = nullptr;
    log_.setViewOpen(false);
}

void TrafficWindow::lineAdded() {
    // A catch-up already pending will take in this line too, so lines arriving faster than
    // kCatchUpMs cost one catch-up per interval.
    if (frameTimer_) return;
    frameTimer_ = s_.pump.schedule(kCatchUpMs, [this] {
        // Cleared before catching up, so a line logged during the catch-up schedules the next one.
        frameTimer_ = 0;
        catchUp();
    });
}

void TrafficWindow::catchUp() {
    txtTraffic->catchUp();
}

QStringList TrafficWindow::shownLines() const {
    return txtTraffic->shownLines();
}

void TrafficWindow::clearClicked() {
    log_.clear();
    txtTraffic->reload();
}

void TrafficWindow::saveClicked() {
    const std::optional<std::string> name =
        s_.dialogs.saveFile("Save Traffic As", "Text files (*.txt);;All files (*)");
    // A cancelled dialog or an empty name saves nothing and shows no message.
    if (!name || name->empty()) return;
    platform::FileReplacer file(*name);
    const auto opened = file.open();
    std::string why;
    // `why` stays empty only when open, write and commit all succeed; a failed write skips the
    // commit.
    if (opened != platform::FileReplacer::OpenStatus::Opened)
        why = whyNotWritten(opened);
    else if (!file.write(log_.text(chkHex->isChecked())) || !file.commit())
        why = "writing failed: " + file.errorText();
    if (why.empty()) return;
    s_.dialogs.message("The traffic could not be saved as " + platform::nameForMessage(*name) +
                           " (" + why + ").",
                       "Open Error", platform::Buttons::Ok, platform::Icon::Exclamation);
}

} // namespace meterlink
