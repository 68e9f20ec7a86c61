#pragma once

// What the application does with the roles its windows carry
// (session/WindowRole.h) when the main menu becomes the active window again.

class QWidget;

namespace app {

// The main menu is back: the reading windows still open close, and the
// communications windows are put out of the way (hidden, kept for later).
void putAwayForMainMenu();

// One of the program's own windows, as against a message, input or file box
// or a window of another application.
bool isProgramWindow(const QWidget* window);

} // namespace app
