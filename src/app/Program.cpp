#include "app/Program.h"

#include "app/MenuFeatures.h"
#include "app/Shell.h"
#include "app/StartUp.h"
#include "link/frmComm.h"
#include "platform/EndSignals.h"
#include "platform/QtClock.h"
#include "platform/QtDialogs.h"
#include "platform/QtEventPump.h"
#include "platform/QtPrinter.h"
#include "platform/QtSerialPort.h"
#include "session/Session.h"

#include <QApplication>

int RunProgram(QApplication& app, const QString& appFolder,
               const std::function<void(Session&, Shell&, frmComm&)>& started) {
    platform::QtClock clock;
    platform::QtEventPump pump(clock);
    platform::QtSerialPort port((appFolder + "/ports").toStdString());
    platform::QtDialogs dialogs;
    platform::QtPrinter printer;
    Session session(port, clock, pump, dialogs);

    Shell shell(session, printer);
    if (const auto log = TrafficLogOption(app.arguments()))
        startTrafficLog(shell.mainMenu(), session, *log);
    platform::EndSignals endSignals([&shell] { shell.endRun(false); });
    frmComm comm(session, shell.linkHooks());
    shell.start(appFolder, [&] {
        comm.show();
        comm.raise();
        comm.activateWindow();
    });
    if (started) started(session, shell, comm);
    return app.exec();
}
