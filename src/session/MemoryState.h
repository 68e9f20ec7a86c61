#pragma once

// The setup image and the values the memory tables hand from one step to
// the next (and to the console, which shows its answers in the same tables).

#include "session/CellTable.h"

#include <array>
#include <cstdint>
#include <string>

namespace session {

struct MemoryState {
    // 32 words of the meter's main setup as the meter sent them: locations
    // 1D down to 00, then 6D and 6C, four hex digits each. Empty until the
    // first Get Setup whose first read succeeds.
    std::string SetupImage;

    // The last block a table read (or the console handed over): the held
    // RAM display shows it when the held answer lies on one page.
    std::int16_t TblHigh = 0;
    std::int16_t TblLow = 0;
    std::string TblData;         // the meter's answer, highest location first
    std::int16_t NameOffset = 0; // location - NameOffset = entry of NvCellMap

    // The cell map of the named table last built, and the RAM index of the
    // RAM pages last built.
    CellMap NvCellMap{};
    RamIndex RamCellIndex{};
    std::int16_t BoardClass = 1; // input board class of a DPM or weight meter, 1-3

    // RAM values already held (the console's answers) instead of a read.
    bool RamHeld = false;
    std::int16_t RamPage = 1; // 1: locations 00-7F, 2: 80-FF
    std::int16_t RamSpan = 1; // 2 when the held answer covers both pages
    std::string RamLowData;
    std::int16_t RamLowFrom = 0;
    std::int16_t RamLowTo = 0;
    std::string RamHighData;
    std::int16_t RamHighFrom = 0;
    std::int16_t RamHighTo = 0;

    bool VfCurve = false; // the VF custom-curve area, else the main one
};

} // namespace session
