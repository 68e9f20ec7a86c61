#pragma once

#include "app/JumperWindow.h"

// The standard RS-232/RS-485 interface board and how to set its jumpers.
class frmJRS232 : public JumperWindow {
    Q_OBJECT
  public:
    frmJRS232(Session& s, platform::Printer& printer, QWidget* parent = nullptr);
};
