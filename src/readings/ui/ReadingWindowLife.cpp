#include "readings/ui/ReadingWindowLife.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace readings {

using session::Session;

ReadingWindowLife::ReadingWindowLife(QWidget& window, Session& s, Variant variant,
                                     std::function<void()> returnToMenu, Hooks hooks)
    : QObject(&window), window_(window), s_(s), returnToMenu_(std::move(returnToMenu)),
      hooks_(std::move(hooks)), acq_(s, variant), frame_(s, [this] {
          if (hooks_.showFrame) hooks_.showFrame();
      }) {
    window.setAttribute(Qt::WA_DeleteOnClose);
    window.installEventFilter(this);
}

bool ReadingWindowLife::eventFilter(QObject* watched, QEvent* e) {
    if (watched == &window_) {
        if (e->type() == QEvent::Show && !started_) {
            started_ = true;
            if (hooks_.firstShown) hooks_.firstShown();
        } else if (e->type() == QEvent::Close) {
            closing();
        }
    }
    return QObject::eventFilter(watched, e);
}

void ReadingWindowLife::end() {
    if (leaving_) return;
    leaving_ = true;
    if (hooks_.stopDrawing) hooks_.stopDrawing();
    acq_.end();
    frame_.flush(); // the last readings stay on show while the menu comes back
    frame_.cancel();
    s_.pump.yieldOnce();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (returnToMenu_) returnToMenu_();
    window_.close();
    QApplication::restoreOverrideCursor();
}

void ReadingWindowLife::closing() {
    // However the window goes (End, the main menu closing it, the window
    // system), the output stops and the main menu comes back.
    if (hooks_.stopDrawing) hooks_.stopDrawing();
    acq_.end();
    frame_.cancel();
    if (!leaving_ && !s_.link.ending) {
        leaving_ = true;
        if (returnToMenu_) returnToMenu_();
    }
}

} // namespace readings
