#pragma once

// How the run ends from the main menu or the communications windows, also
// from inside a wait: whatever exchange is in progress unwinds, every window
// goes, the link closes and the event loop ends with code 0.

#include "session/Session.h"

#include <functional>

class QWidget;

namespace app {

// Closes every top-level window but `except`; one that refuses to close
// (a table window in the middle of a read) is hidden instead.
void closeEveryWindow(QWidget* except = nullptr);

// Leaves every event loop, nested ones too, so the program's main loop
// returns 0. Unlike an ordinary quit it does not ask the windows first, so
// no window still busy can keep the program running.
void leaveEventLoop();

// The whole end, in order: an exchange in progress is cancelled first
// (its waits return at once, its receives fail, it sends nothing more);
// the windows close; the link closes in order (when nothing was in
// progress, pending output goes out and the pause before the close is
// kept); then `leave` ends the event loop. `except` is the window that is
// closing itself, if any.
void endProgram(session::Session& s, QWidget* except, const std::function<void()>& leave);

} // namespace app
