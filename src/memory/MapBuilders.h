#pragma once

// Putting a memory map into a table: the names, the fixed rows and the
// cell map (memory.NvCellMap) or RAM index (memory.RamCellIndex) of the
// map. The DPM and weight-meter builders first ask the meter for its input
// board (location 10), which chooses their calibration names.

#include "memory/MemoryMaps.h"
#include "session/CellTable.h"
#include "session/Session.h"

namespace memory {

// Asks the meter for location 10 and returns the input board class it
// gives for a DPM (Family::Dpm) or weight meter (WeightMeter); no usable
// answer reads as the digit 0.
std::int16_t readBoardClass(session::Session& s, session::Family meterType);

// Any non-volatile map, as its facts say (board read, pause afterwards).
void buildNvMap(session::Session& s, session::CellTable& table, memory::NvMap map);
void BuildDpmMap(session::Session& s, session::CellTable& table);
void BuildWeightMap(session::Session& s, session::CellTable& table);
void BuildCounterMap(session::Session& s, session::CellTable& table);
// Serves both custom-curve areas; the reads choose the area.
void BuildCurveMap(session::Session& s, session::CellTable& table);

// Every cell of one RAM page of `family` (1-3; others build nothing).
void buildRamMap(session::Session& s, session::CellTable& table, session::Family family, int page);
// The page in memory.RamPage.
void BuildDpmRamMap(session::Session& s, session::CellTable& table);
void BuildWeightRamMap(session::Session& s, session::CellTable& table);
void BuildCounterRamMap(session::Session& s, session::CellTable& table);

} // namespace memory
