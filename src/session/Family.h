#pragma once

#include <cstdint>

namespace session {

// The meter families the program tells apart, by the code a meter reports
// (its MTYPE byte without the end-character bit). Identification turns a
// transmitter into its base family and the handheld into a DPM, so after it
// the program sees Dpm, WeightMeter, Counter, or a code it does not know
// (which stays as it came and matches none of these).
enum class Family : std::int16_t {
    Unknown = 0, // the operator is asked
    Dpm = 1,
    WeightMeter = 2,
    Counter = 3,
    DpmTransmitter = 5,
    WeightMeterTransmitter = 6,
    CounterTransmitter = 7,
    Handheld = 8,
};

inline Family familyOf(int code) {
    return static_cast<Family>(code);
}

// The three families whose memories the program knows.
inline bool isKnownFamily(Family f) {
    return f == Family::Dpm || f == Family::WeightMeter || f == Family::Counter;
}

} // namespace session
