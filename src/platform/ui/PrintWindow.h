#pragma once

// Prints a picture of a window's client area, with its controls and what is
// drawn in them, on the default printer (or, where the system has none,
// through the print dialog). A failure other than the operator cancelling is
// shown in a message box.

#include "platform/Printer.h"

namespace platform {
class Dialogs;
}

class QWidget;

namespace platform {

platform::PrintResult PrintWindowImage(QWidget* window, platform::Printer& printer,
                                       platform::Dialogs& dialogs);

} // namespace platform
