#pragma once

namespace session {

// What each of the program's windows is to the application around it. A
// window says it when it is made (platform::setWindowRole), so the windows
// of every subsystem can say it without knowing the main menu; what the
// application does with each role is its own business (app/ui/WindowRoles).
enum class WindowRole {
    Communications, // choosing and establishing the link
    ClosedOnReturn, // a reading window that ends when the main menu is back
    Other,          // every other window of the program
};

} // namespace session
