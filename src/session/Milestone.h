#pragma once

namespace session {

// What the logic tells the application has happened. The main menu decides
// which of its entries each one makes available, so the logic never names
// the application's controls.
enum class Milestone {
    LinkEstablished, // Establish (or the direct open) found the meter
    LinkFailed,      // Establish failed
    SetupRead,       // Get Setup read the setup image whole
};

} // namespace session
