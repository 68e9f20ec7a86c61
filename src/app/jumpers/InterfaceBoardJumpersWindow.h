#pragma once

#include "app/jumpers/JumperWindow.h"

// The standard RS-232/RS-485 interface board and how to set its jumpers.
class InterfaceBoardJumpersWindow : public JumperWindow {
    Q_OBJECT
  public:
    InterfaceBoardJumpersWindow(Session& s, platform::Printer& printer, QWidget* parent = nullptr);
};
