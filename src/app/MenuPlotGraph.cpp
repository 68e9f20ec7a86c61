#include "app/MenuFeatures.h"

#include "app/frmMMenuP.h"

void connectPlotGraph(frmMMenuP& w, Session& s, platform::Printer& printer) {
    (void)w;
    (void)s;
    (void)printer;
}
