#pragma once

// Comparing two memory images (the five blocks of a .NVM file and of the
// meter) location by location, and naming each location that differs by
// the cells the memory maps give it: the family's main table, then the
// custom-curve table. Pure: no link, no files.

#include "cli/Output.h"
#include "session/Family.h"

#include <array>
#include <string>
#include <vector>

namespace cli {

using Image = std::array<std::string, 5>;

// The location of the word that starts at hex digit `digit` of block
// `block` (0-4), highest location first as the blocks are read.
int locationOf(std::size_t block, std::size_t digit);

// The named cells the digits `digits` (0-3, high first) of location
// `location`'s word fill, joined by ", "; "location 4A" when the maps name
// none. `boardClass` chooses the DPM's and weight meter's calibration names.
std::string namesOf(session::Family family, int boardClass, int location,
                    const std::vector<int>& digits);

// Every location whose word differs, lowest first. Both images must hold
// whole blocks (as readNvmFile and GetNVMData give them). The board class
// is taken from the meter's own word at location 10.
std::vector<Difference> compareImages(const Image& file, const Image& meter,
                                      session::Family family);

} // namespace cli
