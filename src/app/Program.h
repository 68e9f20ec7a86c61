#pragma once

// The whole run of the program on the platform's real services: start-up,
// the event loop, and the end.

#include <QString>

#include <functional>

class QApplication;

namespace app {

class Shell;

} // namespace app
namespace meterlink {
class CommunicationsWindow;
} // namespace meterlink
namespace session {
struct Session;
} // namespace session

namespace app {

// Runs the program with `appFolder` as the folder holding its program file:
// it works there (settings file, ports/) when that is a writable copy of its
// own, else in the user's configuration folder; help files are read beside
// it, or from the installed data folder. `started`, if given, runs once the splash is up (a
// scripted operator in tests). Returns the event loop's code: 0 after Exit.
int runProgram(QApplication& app, const QString& appFolder,
               const std::function<void(session::Session&, Shell&,
                                        meterlink::CommunicationsWindow&)>& started = {});

} // namespace app
