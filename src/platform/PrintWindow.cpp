/*
 * Prints a picture of a window under its title, or under its object name when the title is empty;
 * a null window does nothing. A failure is shown in a message box, unless the printer's reason is
 * its exact cancel text.
 */
#include "platform/PrintWindow.h"

#include "platform/WidgetKit.h"
#include "session/Session.h"

#include <QWidget>

namespace {
// What the Qt printer reports when the operator cancels its print dialog.
const char* const kCancelled = "Printing was cancelled.";
} // namespace

void PrintWindowImage(QWidget* window, Session& s) {
    if (!window) return;
    const QImage image = window->grab().toImage();
    const std::string job = ui::bytes(window->windowTitle());
    if (s.printer.printImage(image, job.empty() ? ui::bytes(window->objectName()) : job)) return;
    const std::string why = s.printer.errorText();
    if (why == kCancelled) return;
    s.dialogs.message("The window could not be printed." + (why.empty() ? "" : " " + why), "Print",
                      platform::Buttons::Ok, platform::Icon::Exclamation);
}
