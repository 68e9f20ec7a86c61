/*
 * Builds the platform services and the Session on the stack, then the Shell and communications
 * window, starts the splash and runs the event loop; declaration order makes each object that
 * refers to another be destroyed before it.
 */
#include "app/Program.h"

#include "app/Shell.h"
#include "app/StartUp.h"
#include "app/ui/MenuFeatures.h"
#include "install/ProgramFolders.h"
#include "link/ui/CommunicationsWindow.h"
#include "platform/EndSignals.h"
#include "platform/QtClock.h"
#include "platform/QtEventPump.h"
#include "platform/QtSerialPort.h"
#include "platform/ui/QtDialogs.h"
#include "platform/ui/QtPrinter.h"
#include "session/Session.h"

#include <QApplication>
#include <QDir>
#include <QFile>

namespace app {

using meterlink::CommunicationsWindow;
using session::Session;

int runProgram(QApplication& app, const QString& appFolder,
               const std::function<void(Session&, Shell&, CommunicationsWindow&)>& started) {
    platform::QtClock clock;
    platform::QtEventPump pump(clock);
    // A copy of its own works in its folder; an installed one in the user's
    // configuration folder, writing nothing beside the program.
    const install::ProgramFolders folders =
        install::programFolders(QFile::encodeName(appFolder).toStdString());
    // An empty work folder means the current directory is used.
    const QString workFolder =
        folders.work.empty() ? QDir::currentPath() : QFile::decodeName(folders.work.c_str());
    // The port is given the ports path under the work folder.
    platform::QtSerialPort port(QFile::encodeName(workFolder + "/ports").toStdString());
    platform::QtDialogs dialogs;
    platform::QtPrinter printer;
    Session session(port, clock, pump, dialogs);
    session.helpFolder = folders.help;

    Shell shell(session, printer);
    if (const auto log = trafficLogOption(app.arguments()))
        startTrafficLog(shell.mainMenu(), session, *log);
    // A termination signal ends the run without asking, through endRun(false).
    platform::EndSignals endSignals([&shell] { shell.endRun(false); });
    CommunicationsWindow comm(session, shell.linkHooks());
    // The communications window appears only when the splash hands over.
    shell.start(workFolder, [&] {
        comm.show();
        comm.raise();
        comm.activateWindow();
    });
    // started runs after start and before the loop, with the live session, shell and window.
    if (started) started(session, shell, comm);
    return app.exec();
}

} // namespace app
