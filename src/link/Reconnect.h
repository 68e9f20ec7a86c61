#pragma once

// Reconnect: after the port was lost under an open link, opens the same
// port again with the same settings (port, rate, bus, address), pausing
// longer after each failed attempt, and identifies the meter as Establish
// does. The link goes on only when the meter behind the port is the one it
// lost (family, address and version as identification recorded them in
// s.meter); to any other meter nothing is sent beyond identification. The
// one routine every caller uses (the reading windows, meterctl capture); no
// window: whoever shows it follows the attempts through the callbacks.
//
//   ReconnectProgress progress;
//   progress.attempting = [&](int n) { status("Link lost: reconnecting (attempt " + ...); };
//   progress.stopRequested = [&] { return cancelled; }; // Cancel sets it, then s.pump.wakeUp()
//   const ReconnectOutcome outcome = reconnect(s, {}, progress);
//   if (outcome.end != ReconnectEnd::Resumed) show(outcome.words);

#include "session/Session.h"

#include <cstdint>
#include <functional>
#include <string>

namespace meterlink {

struct ReconnectPlan {
    // The pause after the first failed attempt; each later one doubles it,
    // up to the longest.
    std::int64_t firstPauseUs = 500'000;
    std::int64_t longestPauseUs = 30'000'000;
    // Give up once this long has passed since the start (the last attempt
    // falls at the limit itself); 0: try until it works or is cancelled.
    std::int64_t limitUs = 0;
    // The port as the operator knows it, for the words: a device path or a
    // network address named on a command line. Empty: "Com " and ComPort,
    // as the windows name it.
    std::string portName;
};

// One attempt that is over.
struct ReconnectAttempt {
    int number = 0; // 1 for the first
    // Why it did not resume the link ("Com 2 cannot be opened: ...", "no
    // meter answered on Com 2"); empty when it did.
    std::string failure;
    // The pause before the next attempt; 0 when none follows.
    std::int64_t pauseUs = 0;
};

struct ReconnectProgress {
    // Before each attempt.
    std::function<void(int attempt)> attempting;
    // After each attempt, with its reason and the pause that follows (a
    // traffic log records it).
    std::function<void(const ReconnectAttempt&)> attempted;
    // Asked during the pauses and between the steps of an attempt: true
    // cancels. Whoever sets it from an event calls s.pump.wakeUp(), so a
    // pause ends at once; a question already on the line is answered (or
    // times out) first.
    std::function<bool()> stopRequested;
};

enum class ReconnectEnd {
    Resumed,    // the same meter answered: the link is open again
    OtherMeter, // another meter is behind the port: not resumed
    GaveUp,     // the limit passed
    Cancelled,  // the operator cancelled or the program is ending
};

struct ReconnectOutcome {
    ReconnectEnd end = ReconnectEnd::Cancelled;
    int attempts = 0;
    // What to tell the operator when the link was not resumed, e.g. "the
    // meter on Com 2 is now a counter at address 3, not the DPM at address
    // 0: not resumed".
    std::string words;
};

// The pause after failed attempt `attempt` (1 for the first); never under
// a millisecond.
std::int64_t reconnectPauseUs(const ReconnectPlan& plan, int attempt);

// Runs the attempts. The link counts as busy throughout. s.meter keeps the
// identity of the meter that was lost whatever the end; the port is left
// open only when the link was resumed, and no pending undo is sent (it is
// still owed to the meter that was lost).
ReconnectOutcome reconnect(session::Session& s, const ReconnectPlan& plan = {},
                           const ReconnectProgress& progress = {});

} // namespace meterlink
