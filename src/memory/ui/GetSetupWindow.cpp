/*
 * Carries Get Setup's progress to the main menu window: each caption goes with its colour onto the
 * status label, a wait cursor shows over the window while busy, and each milestone goes to the
 * callback. A null label, window or callback is skipped.
 */
#include "memory/ui/GetSetupWindow.h"

#include "platform/ui/WidgetKit.h"

#include <QLabel>
#include <QWidget>

namespace memory {

using session::Milestone;

void GetSetupOnWindow::showStatus(const std::string& caption, std::uint32_t colour) {
    if (!label_) return;
    label_->setVisible(true);
    platform::setBackground(label_, colour);
    label_->setText(platform::latin1(caption));
}

void GetSetupOnWindow::setBusy(bool busy) {
    if (!window_) return;
    if (busy)
        window_->setCursor(Qt::WaitCursor);
    else
        window_->unsetCursor();
}

void GetSetupOnWindow::reached(Milestone milestone) {
    if (reached_) reached_(milestone);
}

} // namespace memory
