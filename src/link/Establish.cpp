/*
 * Runs the scan plan for the saved port and rate. Each pass writes its port and then each of its
 * rates into the settings before an OpenAndIdentify, so the settings always hold the last pair
 * tried. The scan stops at the first meter that answers, at a stop request, or when the program
 * ends.
 */
#include "link/Establish.h"

#include "link/Identify.h"
#include "link/ScanPlan.h"
#include "link/Transport.h"

namespace meterlink {

using session::Session;

EstablishOutcome establish(Session& s, SettingsFile& settingsFile, bool bothPorts,
                           const EstablishProgress& progress) {
    LinkBusy busy(s);
    auto& st = s.settings;
    const auto stop = [&] {
        return linkEnding(s) || (progress.stopRequested && progress.stopRequested());
    };

    EstablishOutcome outcome;
    outcome.allBauds = st.BaudIdx == kAllRates;
    const std::vector<ScanPass> plan =
        establishPlan(st.SettingsLine, st.ComPort, st.BaudIdx, bothPorts);

    bool answered = false;
    for (const ScanPass& pass : plan) {
        // Also checked between passes, so a pass that ended on PortFail does not start the next
        // pass when a stop is pending.
        if (answered || stop()) break;
        st.ComPort = pass.port;
        for (const std::int16_t rate : pass.rates) {
            st.BaudIdx = rate;
            if (progress.attempting) progress.attempting(pass.port, rate);
            OpenAndIdentify(s);
            // The port could not be opened, so its remaining rates are skipped.
            if (s.meter.PortFail) break;
            if (!s.link.CommFail) {
                answered = true;
                break;
            }
            if (stop()) break;
        }
    }

    // Checked again after the loops, so a stop that came after the last attempt outranks any
    // success: nothing is saved.
    if (stop()) {
        outcome.stopped = true;
        return outcome;
    }
    outcome.established = !s.meter.PortFail && !s.link.CommFail;
    if (outcome.established) settingsFile.save();
    return outcome;
}

} // namespace meterlink
