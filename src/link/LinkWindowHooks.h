#pragma once

#include "session/Milestone.h"

#include <functional>

namespace meterlink {

// What the communications windows need from the application around them,
// so the link layer stays below the main menu window.
struct LinkWindowHooks {
    std::function<void()> showMainMenu;              // Main Menu, direct open
    std::function<void(session::Milestone)> reached; // Establish's outcome
    std::function<void()> quitApplication;           // Exit
};

} // namespace meterlink
