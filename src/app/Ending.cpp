#include "app/Ending.h"

#include "link/Identify.h"
#include "link/Transport.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

void CloseEveryWindow(QWidget* except) {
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

void LeaveEventLoop() {
    QCoreApplication::exit(0);
}

void EndProgram(Session& s, QWidget* except, const std::function<void()>& leave) {
    if (LinkIsBusy(s)) EndLink(s);
    CloseEveryWindow(except);
    CloseLink(s);
    EndLink(s); // nothing more goes out from here on
    if (leave) leave();
}
