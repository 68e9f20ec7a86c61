/*
 * Checks establishPlan, which turns the saved settings line, the chosen port and rate index and
 * whether both ports are scanned into ordered passes, each a port and the rate indices tried
 * there. The cases show the saved rate taken from the line's second character and the saved port
 * from its next two.
 */
#include "link/ScanPlan.h"

#include <gtest/gtest.h>

using namespace meterlink;

// Lets gtest print a ScanPass as its port and rates when a plan differs.
void PrintTo(const ScanPass& p, std::ostream* os) {
    *os << "port " << p.port << ":";
    for (auto r : p.rates)
        *os << ' ' << r;
}

namespace {

using Rates = std::vector<std::int16_t>;

TEST(ScanPlan, PortsAndRatesInOrder) {
    // Index 7 asks for every rate; with no usable saved rate the list starts at 5 and wraps past 6
    // to 0.
    const Rates from9600{5, 6, 0, 1, 2, 3, 4};
    struct Case {
        const char* what;
        const char* saved;
        std::int16_t comPort, baudIdx;
        bool bothPorts;
        std::vector<ScanPass> expect;
    } cases[] = {
        {"one port, one rate", "15021", 4, 2, false, {{4, {2}}}},
        {"other port above 9", "15021", 12, 5, false, {{12, {5}}}},
        {"one port, every rate from the saved one",
         "11041",
         4,
         7,
         false,
         {{4, {1, 2, 3, 4, 5, 6, 0}}}},
        {"both ports, every rate", "15021", 0, 7, true, {{2, from9600}, {1, from9600}}},
        {"both ports, saved port 1", "10011", 0, 3, true, {{1, {3}}, {2, {3}}}},
        {"both ports, saved port 5 starts at 1", "15051", 0, 5, true, {{1, {5}}, {2, {5}}}},
        {"both ports, saved port 12 starts at 1",
         "3112x",
         0,
         7,
         true,
         {{1, {1, 2, 3, 4, 5, 6, 0}}, {2, {1, 2, 3, 4, 5, 6, 0}}}},
        {"saved rate 19200 wraps to 300", "16021", 2, 7, false, {{2, {6, 0, 1, 2, 3, 4, 5}}}},
        {"no usable saved rate: from 9600", "1", 2, 7, false, {{2, from9600}}},
        {"no saved port: port 1 first", "", 0, 5, true, {{1, {5}}, {2, {5}}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(establishPlan(c.saved, c.comPort, c.baudIdx, c.bothPorts), c.expect) << c.what;
}

} // namespace
