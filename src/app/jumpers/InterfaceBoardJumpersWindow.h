#pragma once

#include "app/jumpers/JumperWindow.h"

namespace app {

// The standard RS-232/RS-485 interface board and how to set its jumpers.
class InterfaceBoardJumpersWindow : public JumperWindow {
    Q_OBJECT
  public:
    InterfaceBoardJumpersWindow(session::Session& s, platform::Printer& printer,
                                QWidget* parent = nullptr);
};

} // namespace app
