#include "app/Ending.h"

#include "link/Identify.h"
#include "link/Transport.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace app {

using meterlink::CloseLink;
using meterlink::endLink;
using meterlink::linkIsBusy;
using session::Session;

void closeEveryWindow(QWidget* except) {
    // Closing one window may close or delete others: hold them weakly.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != except) windows.append(w);
    for (const QPointer<QWidget>& w : windows) {
        if (!w || !w->isVisible()) continue;
        w->close();
        if (w && w->isVisible()) w->hide();
    }
}

void leaveEventLoop() {
    QCoreApplication::exit(0);
}

void endProgram(Session& s, QWidget* except, const std::function<void()>& leave) {
    if (linkIsBusy(s)) endLink(s);
    closeEveryWindow(except);
    CloseLink(s);
    endLink(s); // nothing more goes out from here on
    if (leave) leave();
}

} // namespace app
