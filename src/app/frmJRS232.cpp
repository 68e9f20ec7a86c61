/*
 * The standard-board jumper window: JumperWindow with revision F off.
 */
#include "app/frmJRS232.h"

frmJRS232::frmJRS232(Session& s, platform::Printer& printer, QWidget* parent)
    : JumperWindow(s, printer, false, parent) {}
