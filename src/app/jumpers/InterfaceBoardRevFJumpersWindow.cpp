#include "app/jumpers/InterfaceBoardRevFJumpersWindow.h"

InterfaceBoardRevFJumpersWindow::InterfaceBoardRevFJumpersWindow(Session& s,
                                                                 platform::Printer& printer,
                                                                 QWidget* parent)
    : JumperWindow(s, printer, true, parent) {}
