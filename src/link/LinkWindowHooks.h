#pragma once

#include <functional>
#include <string>

// What the communications windows need from the application around them,
// so the link layer stays below the main menu window.
struct LinkWindowHooks {
    std::function<void()> showMainMenu;                                   // Main Menu, direct open
    std::function<void(const std::string& menu, bool on)> setMenuEnabled; // e.g. "mnuMRdgs"
    std::function<void()> quitApplication;                                // Exit
};
