#pragma once

// Establish: opens the link and identifies the meter at the chosen port and
// rate, or tries ports and rates in the scan plan's order until a meter
// answers, and saves what worked. No window: whoever shows it follows the
// attempts through the progress callbacks.
//
//   EstablishProgress progress;
//   progress.attempting = [&](std::int16_t port, std::int16_t baudIdx) { mark(port, baudIdx); };
//   const EstablishOutcome outcome = establish(s, settingsFile, bothPorts, progress);
//   if (!outcome.stopped) outcome.established ? showSuccess() : showFailure();

#include "link/Settings.h"
#include "session/Session.h"

#include <cstdint>
#include <functional>

namespace meterlink {

struct EstablishProgress {
    // Before each attempt, with ComPort and BaudIdx already set to the port
    // and the rate it tries.
    std::function<void(std::int16_t port, std::int16_t baudIdx)> attempting;
    // Asked after each attempt: true ends the scan there (Exit pressed).
    std::function<bool()> stopRequested;
};

struct EstablishOutcome {
    bool established = false; // PortFail and CommFail both 0 after the last attempt
    bool allBauds = false;    // the scan began with the baud option "Unknown"
    // The operator stopped the scan or the program is ending: nothing was
    // saved and there is nothing to show.
    bool stopped = false;
};

// Runs the scan plan for ComPort and BaudIdx (7: every rate, from the one
// saved last), `bothPorts`: "Unknown 1,2". Each attempt is one
// OpenAndIdentify; a port that cannot be opened ends its pass at once, a
// meter that answers ends the scan. On success the settings file is saved
// with the port, rate and family that worked. The link counts as busy
// throughout.
EstablishOutcome establish(session::Session& s, SettingsFile& settingsFile, bool bothPorts,
                           const EstablishProgress& progress = {});

} // namespace meterlink
