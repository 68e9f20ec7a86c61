#pragma once

// The order in which Establish tries ports and rates, worked out before any
// port is touched.

#include <cstdint>
#include <string>
#include <vector>

namespace meterlink {

inline constexpr std::int16_t kAllRates = 7; // the baud option "Unknown"

// One port and the rates to try on it, in order. A port that cannot be
// opened ends its pass at once; a success ends the whole plan.
struct ScanPass {
    std::int16_t port = 0;
    std::vector<std::int16_t> rates; // indexes into BaudList
    bool operator==(const ScanPass&) const = default;
};

// `savedLine` is the settings line as loaded; `comPort` and `baudIdx` are
// the operator's choices (baudIdx 7: every rate, starting at the saved one);
// `bothPorts`: "Unknown 1,2", the saved port of 1 and 2 first, then the other.
std::vector<ScanPass> establishPlan(const std::string& savedLine, std::int16_t comPort,
                                    std::int16_t baudIdx, bool bothPorts);

} // namespace meterlink
