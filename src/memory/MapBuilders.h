#pragma once

// Putting a memory map into the table: the names, the fixed rows and the
// cell map (or RAM index) of the map. The DPM and weight-meter builders
// first ask the meter for its input board (location 10).

#include "memory/CellTable.h"
#include "session/Session.h"

void BuildDpmMap(Session& s, CellTable& table);
void BuildWeightMap(Session& s, CellTable& table);
void BuildCounterMap(Session& s, CellTable& table);
// Serves both custom-curve areas; the reads choose the area.
void BuildCurveMap(Session& s, CellTable& table);

// The page in memory.RamPage, every cell of it.
void BuildDpmRamMap(Session& s, CellTable& table);
void BuildWeightRamMap(Session& s, CellTable& table);
void BuildCounterRamMap(Session& s, CellTable& table);
