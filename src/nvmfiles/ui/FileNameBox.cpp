#include "nvmfiles/ui/FileNameBox.h"

#include "link/Transport.h"
#include "nvmfiles/NvmFiles.h"
#include "platform/ui/WidgetKit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace nvmfiles {

using meterlink::LinkBusy;
using meterlink::linkIsBusy;
using session::Session;

FileNameBox::FileNameBox(Session& s, QLabel* lblFileName, QLineEdit* txtFileName,
                         QWidget* busyCursorOn)
    : QObject(txtFileName), s_(s), lbl_(lblFileName), txt_(txtFileName), cursorOn_(busyCursorOn) {
    txt_->installEventFilter(this);
}

void FileNameBox::open(std::int16_t mode) {
    s_.files.FileMode = mode;
    lbl_->setText(platform::latin1(nvmfiles::promptFor(mode)));
    for (QWidget* w : {static_cast<QWidget*>(lbl_), static_cast<QWidget*>(txt_)}) {
        w->setEnabled(true);
        w->show();
    }
    txt_->setFocus(Qt::OtherFocusReason);
}

void FileNameBox::putAway(bool empty) {
    for (QWidget* w : {static_cast<QWidget*>(lbl_), static_cast<QWidget*>(txt_)}) {
        w->hide();
        w->setEnabled(false);
    }
    if (empty) txt_->clear();
}

void FileNameBox::enter() {
    if (linkIsBusy(s_)) return;
    LinkBusy hold(s_);
    if (cursorOn_) cursorOn_->setCursor(Qt::WaitCursor);
    // A file name is no meter text: it goes on as typed, in UTF-8, for the
    // file system to take in its own encoding.
    const bool done = nvmfiles::runFileAction(s_, txt_->text().toStdString());
    if (cursorOn_) cursorOn_->unsetCursor();
    if (done) putAway(true);
}

bool FileNameBox::eventFilter(QObject* watched, QEvent* e) {
    if (watched == txt_) {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                enter();
                return true;
            }
        } else if (e->type() == QEvent::FocusOut) {
            // Moving to another control puts the box away, its text kept; a
            // menu opening, a message box or another application taking the
            // focus for a while does not.
            const Qt::FocusReason why = static_cast<QFocusEvent*>(e)->reason();
            if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason &&
                txt_->isVisible())
                putAway(false);
        }
    }
    return QObject::eventFilter(watched, e);
}

} // namespace nvmfiles
