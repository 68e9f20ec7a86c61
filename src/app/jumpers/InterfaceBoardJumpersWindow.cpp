/*
 * The standard board's jumper window: JumperWindow built with revision F off, which gives it help
 * topic 1376.
 */
#include "app/jumpers/InterfaceBoardJumpersWindow.h"

namespace app {

using session::Session;

InterfaceBoardJumpersWindow::InterfaceBoardJumpersWindow(Session& s, platform::Printer& printer,
                                                         QWidget* parent)
    : JumperWindow(s, printer, false, parent) {}

} // namespace app
