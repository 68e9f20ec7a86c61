#include "app/jumpers/InterfaceBoardJumpersWindow.h"

InterfaceBoardJumpersWindow::InterfaceBoardJumpersWindow(Session& s, platform::Printer& printer,
                                                         QWidget* parent)
    : JumperWindow(s, printer, false, parent) {}
