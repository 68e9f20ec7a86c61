#pragma once

// Get Setup: copies the meter's main setup into the setup image, reporting
// on the main menu window's status label.

#include "session/Session.h"

#include <functional>
#include <string>

class QLabel;
class QWidget;

struct GetSetupView {
    QLabel* lblGPText = nullptr; // the status label of the main menu window
    QWidget* window = nullptr;   // shows the hourglass while the setup is read
    // Enables or disables a menu entry by its object name.
    std::function<void(const std::string& objectName, bool on)> setMenuEnabled;
};

// The menu entries a successful Get Setup makes available.
extern const char* const kGetSetupMenus[7];

void GetSetup(Session& s, const GetSetupView& view);
