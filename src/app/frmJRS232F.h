#pragma once

#include "app/JumperWindow.h"

// Revision F of the RS-232/RS-485 interface board and how to set its jumpers.
class frmJRS232F : public JumperWindow {
    Q_OBJECT
  public:
    frmJRS232F(Session& s, platform::Printer& printer, QWidget* parent = nullptr);
};
