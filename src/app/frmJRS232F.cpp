/*
 * The revision F jumper window: JumperWindow with revision F on.
 */
#include "app/frmJRS232F.h"

frmJRS232F::frmJRS232F(Session& s, platform::Printer& printer, QWidget* parent)
    : JumperWindow(s, printer, true, parent) {}
