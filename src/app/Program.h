#pragma once

// The whole run of the program on the platform's real services: start-up,
// the event loop, and the end.

#include <QString>

#include <functional>

class QApplication;
class Shell;
class frmComm;
struct Session;

// Runs the program with `appFolder` as its own folder (settings file, help
// files, ports/). `started`, if given, runs once the splash is up (a
// scripted operator in tests). Returns the event loop's code: 0 after Exit.
int runProgram(QApplication& app, const QString& appFolder,
               const std::function<void(Session&, Shell&, frmComm&)>& started = {});
