#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace session {

// Values of the command console and the masked remote display.
struct ConsoleState {
    // 1: lines typed in raw mode may carry non-printable characters as an
    // apostrophe and two hex digits. Chosen in mode C; cleared wherever raw
    // sending is switched off.
    bool HexEscapes = false;
    // The masked display's parameters as two hex digits each, indexed 1 to
    // 4: 1 Start, 2 Stop, 3 Skip, 4 Show (entry 0 is not used).
    std::array<std::string, 5> MaskParam{};
};

} // namespace session
