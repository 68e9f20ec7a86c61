#pragma once

#include "session/Family.h"

#include <cstdint>
#include <string>

namespace session {

// Who is on the other end.
struct MeterState {
    std::string MeterAddr = "0";      // address character used in commands
    std::string MeterAddrShown = "0"; // address as shown to the operator
    std::int16_t MeterAddrNum = 0;
    // The family code: 1 DPM, 2 weight meter, 3 counter after identification
    // (the code as reported, or as read from the settings file, before).
    std::int16_t MeterType = 0;
    std::string MeterTypeName;
    std::int16_t MeterVersion = 0;
    bool HasVFCurve = false;
    bool PortFail = false;
    bool MultiDrop = false;
    bool DirectOpen = false;

    Family family() const { return familyOf(MeterType); }
    void setFamily(Family f) { MeterType = static_cast<std::int16_t>(f); }
};

} // namespace session
