#include "link/ScanPlan.h"

#include "link/Protocol.h"

namespace meterlink {

std::vector<ScanPass> establishPlan(const std::string& savedLine, std::int16_t comPort,
                                    std::int16_t baudIdx, bool bothPorts) {
    std::vector<std::int16_t> rates;
    if (baudIdx == kAllRates) {
        // The rate that worked last time first, then the following ones,
        // wrapping: seven in all. A line without a usable rate digit starts
        // at 9600, as identification would.
        const bool saved = savedLine.size() > 1 && savedLine[1] >= '0' && savedLine[1] <= '6';
        const int first = saved ? savedLine[1] - '0' : 5;
        for (int i = 0; i < 7; ++i)
            rates.push_back(std::int16_t((first + i) % 7));
    } else {
        rates.push_back(baudIdx);
    }

    if (!bothPorts) return {ScanPass{comPort, rates}};
    // The port that worked last time first, when it is 1 or 2.
    long first = savedLine.size() > 2 ? leadingDecimal(savedLine.substr(2, 2)) : 0;
    if (first == 0 || first > 2) first = 1;
    return {ScanPass{std::int16_t(first), rates}, ScanPass{std::int16_t(3 - first), rates}};
}

} // namespace meterlink
