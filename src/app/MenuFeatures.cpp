#include "app/MenuFeatures.h"

#include "app/frmMMenuP.h"
#include "link/Transport.h"

#include <QAction>

std::function<void()> guarded(Session& s, std::function<void()> command) {
    return [&s, command = std::move(command)] {
        if (LinkIsBusy(s)) return;
        LinkBusy hold(s);
        command();
    };
}

void onMeterCommand(frmMMenuP& w, Session& s, const char* entryName,
                    std::function<void()> command) {
    QAction* a = w.action(entryName);
    if (!a) return;
    QObject::connect(a, &QAction::triggered, &w, guarded(s, std::move(command)));
}

void connectFeatures(frmMMenuP& w, Session& s) {
    (void)w;
    (void)s;

    // --- memory: memory tables and Get Setup

    // --- readings: latest and peak values, resets, List, Plot, Graph, Display

    // --- console: the custom command line and the remote display modes

    // --- nvmfiles: memory image, custom-curve and test files
}
