#pragma once

// The memory maps: which name stands in which cell of the memory table, and
// which cell receives the value of which location. Names and cell maps are
// data tables; a few routines put them into a CellTable and fill values in.
// No windows and no link here.

#include "memory/CellTable.h"

#include <cstdint>
#include <string>
#include <string_view>

struct MemoryState;

namespace memmap {

// Family codes as identification reports them.
constexpr int kDpm = 1;
constexpr int kWeightMeter = 2;
constexpr int kCounter = 3;

enum class NvMap { Dpm, Weight, Counter, Curve };

// A name field padded to 12 characters, then 6 blanks for the values.
std::string nameCell(std::string_view field);

// Input board class from the answer to the read of location 10: the third
// hex digit (upper digit of INPTYPE) chooses. An empty answer reads as 0.
std::int16_t boardClassFor(int meterType, const std::string& answer);

// Writes the map's name cells (cells it does not name keep their text) and
// its number of fixed rows. `boardClass` matters for the DPM and weight maps.
void writeNvNames(CellTable& table, NvMap map, int boardClass);
// Writes the map's entries of NvCellMap (entries it does not use keep theirs).
void loadNvCellMap(MemoryState& memory, NvMap map);

// Names every cell of one RAM page (no fixed rows) and writes the 128 index
// entries of that page. Other families than 1-3 do nothing.
void buildRamPage(CellTable& table, MemoryState& memory, int meterType, int page);

} // namespace memmap

// Values of TblData for TblHigh down to TblLow into the cells NvCellMap names
// (NameOffset finds the entry); digits missing from a short answer leave the
// cell's characters as they were.
void FillNvCells(CellTable& table, const MemoryState& memory);
// The same for RAM bytes through RamCellIndex.
void FillRamCells(CellTable& table, const MemoryState& memory);
