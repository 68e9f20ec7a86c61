#pragma once

#include "app/jumpers/JumperWindow.h"

namespace app {

// Revision F of the RS-232/RS-485 interface board and how to set its jumpers.
class InterfaceBoardRevFJumpersWindow : public JumperWindow {
    Q_OBJECT
  public:
    InterfaceBoardRevFJumpersWindow(session::Session& s, platform::Printer& printer,
                                    QWidget* parent = nullptr);
};

} // namespace app
