#pragma once

// What is told of a meter once identification has run: meterctl's identify
// and survey print it, the plant's port reader announces a meter online
// with it. A plain record, filled from the session's meter state.

#include <optional>
#include <string>

namespace meterlink {

// One meter as identification left it.
struct MeterIdentity {
    int address = 0;
    std::string family;            // "DPM", "Counter Transmitter", ...; empty when unknown
    int familyCode = 0;            // as reported, 1 DPM, 2 weight meter, 3 counter, ...
    int version = 0;               // the firmware version byte
    std::optional<int> boardClass; // DPM and weight meter
    std::optional<bool> vfCurve;   // counters: the VF custom-curve memory
    std::string port;              // "2" or a device path
    std::string baud;              // "9600"
};

} // namespace meterlink
