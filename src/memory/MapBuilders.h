#pragma once

// Putting a memory map into a table: the names, the fixed rows and the
// cell map (memory.NvCellMap) or RAM index (memory.RamCellIndex) of the
// map. The DPM and weight-meter builders first ask the meter for its input
// board (location 10), which chooses their calibration names.

#include "memory/MemoryMaps.h"
#include "session/CellTable.h"
#include "session/Session.h"

// Asks the meter for location 10 and returns the input board class it
// gives for a DPM (Family::Dpm) or weight meter (WeightMeter); no usable
// answer reads as the digit 0.
std::int16_t readBoardClass(Session& s, Family meterType);

// Any non-volatile map, as its facts say (board read, pause afterwards).
void buildNvMap(Session& s, CellTable& table, memory::NvMap map);
void BuildDpmMap(Session& s, CellTable& table);
void BuildWeightMap(Session& s, CellTable& table);
void BuildCounterMap(Session& s, CellTable& table);
// Serves both custom-curve areas; the reads choose the area.
void BuildCurveMap(Session& s, CellTable& table);

// Every cell of one RAM page of `family` (1-3; others build nothing).
void buildRamMap(Session& s, CellTable& table, Family family, int page);
// The page in memory.RamPage.
void BuildDpmRamMap(Session& s, CellTable& table);
void BuildWeightRamMap(Session& s, CellTable& table);
void BuildCounterRamMap(Session& s, CellTable& table);
