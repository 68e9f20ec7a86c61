#pragma once

// The memory maps: which name stands in which cell of the memory table, and
// which cell receives the value of which location. Names and cell maps are
// data tables; a few routines put them into a CellTable and fill values in.
// No windows and no link here.

#include "session/CellTable.h"
#include "session/Family.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace memory {

enum class NvMap { Dpm, Weight, Counter, Curve };

// What building a non-volatile map involves besides its names and cell map.
struct NvMapFacts {
    int fixedRows;
    bool readsBoard;          // asks the meter for location 10 (input board) first
    double pauseAfterSeconds; // after the names are written
};
NvMapFacts factsOf(NvMap map);

// A cell-map entry as the maps are written down: four digits C R R K
// (column, two-digit row, kind). Missing or non-numeric digits read as 0;
// kinds other than 1 to 6 fill nothing.
session::CellRef cellRefFromDigits(std::string_view digits);

// A name field padded to 12 characters, then 6 blanks for the values.
std::string nameCell(std::string_view field);

// Input board class from the answer to the read of location 10: the third
// hex digit (upper digit of INPTYPE) chooses. An empty answer reads as 0.
std::int16_t boardClassFor(session::Family meterType, const std::string& answer);

// Writes the map's name cells (cells it does not name keep their text) and
// its number of fixed rows. `boardClass` matters for the DPM and weight maps.
void writeNvNames(session::CellTable& table, NvMap map, int boardClass);
// Writes the map's entries of the cell map (entries it does not use keep theirs).
void loadNvCellMap(session::CellMap& cellMap, NvMap map);

// Names every cell of one RAM page (no fixed rows) and writes the 128 index
// entries of that page. Other families than 1-3 do nothing.
void buildRamPage(session::CellTable& table, session::RamIndex& index, session::Family meterType,
                  int page);

// Writes the block's values, location by location, into the cells the cell
// map names (entry = location - block.nameOffset; entries outside the map
// are skipped). Digits missing from a short answer leave the cell's
// characters as they were; an answer longer than the block is ignored
// beyond it.
void FillNvCells(session::CellTable& table, const session::CellMap& cellMap,
                 const session::MemoryBlock& block);
// The same for RAM bytes: each shown location's two digits at characters
// 14-15 of its cell.
void FillRamCells(session::CellTable& table, const session::RamIndex& index,
                  const session::MemoryBlock& block);

} // namespace memory
