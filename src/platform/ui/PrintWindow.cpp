/*
 * Turns a window into a print job: its grabbed picture goes to the Printer, and only a Failed
 * result is shown to the operator through Dialogs.
 */
#include "platform/ui/PrintWindow.h"

#include "platform/Dialogs.h"
#include "platform/ui/WidgetKit.h"

#include <QWidget>

namespace platform {

platform::PrintResult PrintWindowImage(QWidget* window, platform::Printer& printer,
                                       platform::Dialogs& dialogs) {
    if (!window) return platform::PrintResult::Failed;
    const QImage image = window->grab().toImage();
    const std::string job = platform::bytes(window->windowTitle());
    const auto result =
        printer.printImage(image, job.empty() ? platform::bytes(window->objectName()) : job);
    // Printed and Cancelled return quietly; for Failed, the printer's error text, when it has one,
    // follows the fixed sentence after a space.
    if (result != platform::PrintResult::Failed) return result;
    const std::string why = printer.errorText();
    dialogs.message("The window could not be printed." + (why.empty() ? "" : " " + why), "Print",
                    platform::Buttons::Ok, platform::Icon::Exclamation);
    return result;
}

} // namespace platform
