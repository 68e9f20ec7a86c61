/*
 * The revision F jumper window: JumperWindow built with its revision flag on, which adds the Rev F
 * drawings, its label and help topic 1380.
 */
#include "app/jumpers/InterfaceBoardRevFJumpersWindow.h"

namespace app {

using session::Session;

InterfaceBoardRevFJumpersWindow::InterfaceBoardRevFJumpersWindow(Session& s,
                                                                 platform::Printer& printer,
                                                                 QWidget* parent)
    : JumperWindow(s, printer, true, parent) {}

} // namespace app
