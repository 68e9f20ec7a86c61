#pragma once

// Get Setup: copies the meter's main setup into the setup image, probes the
// configuration word and writes it back, and tells the operator how it went
// through a small view (the main menu window's status label, in the
// program).

#include "session/Milestone.h"
#include "session/Session.h"

#include <cstdint>
#include <string>

namespace memory {

// What Get Setup shows the operator.
class GetSetupView {
  public:
    virtual ~GetSetupView() = default;
    // The status line, made visible, with `caption` on `colour` (0xRRGGBB).
    virtual void showStatus(const std::string& caption, std::uint32_t colour) = 0;
    // The hourglass while the setup is read.
    virtual void setBusy(bool busy) = 0;
    // Get Setup succeeded: what needs the setup image may be offered.
    virtual void reached(session::Milestone milestone) = 0;
};

extern const char* const kGetSetupFailure;
extern const char* const kGetSetupSuccess;
// The failure caption when the configuration word could not be shown to be
// back as it was.
extern const char* const kGetSetupConfigUnsure;

// Runs Get Setup; true when it ended with the success caption. Any failed
// receive, and any answer that is not hex digits where hex digits are
// used, ends it with the failure caption; the configuration word is
// written only from a complete first answer (120 hex digits), and once the
// probe word went out the stored word always follows while the line is
// there. A lost port (or the program ending) ends it at once.
bool getSetup(session::Session& s, GetSetupView& view);

} // namespace memory
