/*
 * Puts a memory map's names into a CellTable and loads the matching cell map or RAM index into the
 * session; the tables themselves come from MemoryMaps. A non-volatile build may first ask the
 * meter for location 10. The answer becomes memory.BoardClass, which chooses the calibration
 * names. RAM builds take their page from memory.RamPage. Each Build* entry point only fixes the
 * map or family and calls one of the two shared builders.
 */
#include "memory/MapBuilders.h"

#include "link/Protocol.h"
#include "link/Transport.h"

namespace memory {

using meterlink::ask;
using meterlink::isHex;
using meterlink::WaitSeconds;
using session::CellTable;
using session::Family;
using session::Session;

// Location 10 holds the input type; its upper low-byte digit tells the
// board. An answer that is not hex digits is no answer: its digits would
// name the wrong calibration cells.
std::int16_t readBoardClass(Session& s, Family meterType) {
    s.link.RcvStr.clear();
    const bool came = ask(s, "X110");
    const std::string& answer = s.link.RcvStr;
    // A failed ask or any non-hex character passes an empty answer on. boardClassFor reads it as
    // digit 0: class 3 for a DPM, class 1 for a weight meter.
    const bool usable = came && isHex(answer);
    return memory::boardClassFor(meterType, usable ? answer : std::string());
}

namespace {

// Only DPM and weight maps read the board (factsOf), so the DPM family chosen for the other maps
// is never used.
Family familyOfMap(memory::NvMap map) {
    return map == memory::NvMap::Weight ? Family::WeightMeter : Family::Dpm;
}

} // namespace

void buildNvMap(Session& s, CellTable& table, memory::NvMap map) {
    const memory::NvMapFacts facts = memory::factsOf(map);
    // Maps that skip the read keep whatever BoardClass the session already holds; writeNvNames
    // uses it only for the DPM and weight grids.
    if (facts.readsBoard) s.memory.BoardClass = readBoardClass(s, familyOfMap(map));
    memory::writeNvNames(table, map, s.memory.BoardClass);
    memory::loadNvCellMap(s.memory.NvCellMap, map);
    // The pause comes after the names and the cell map are in place; a zero pause (weight and
    // curve maps) skips the wait.
    if (facts.pauseAfterSeconds > 0) WaitSeconds(s, float(facts.pauseAfterSeconds));
}

void BuildDpmMap(Session& s, CellTable& table) {
    buildNvMap(s, table, memory::NvMap::Dpm);
}
void BuildWeightMap(Session& s, CellTable& table) {
    buildNvMap(s, table, memory::NvMap::Weight);
}
void BuildCounterMap(Session& s, CellTable& table) {
    buildNvMap(s, table, memory::NvMap::Counter);
}
void BuildCurveMap(Session& s, CellTable& table) {
    buildNvMap(s, table, memory::NvMap::Curve);
}

// The session only supplies memory.RamCellIndex here. buildRamPage treats page 2 as the second
// page and any other number as the first.
void buildRamMap(Session& s, CellTable& table, Family family, int page) {
    memory::buildRamPage(table, s.memory.RamCellIndex, family, page);
}

void BuildDpmRamMap(Session& s, CellTable& table) {
    buildRamMap(s, table, Family::Dpm, s.memory.RamPage);
}
void BuildWeightRamMap(Session& s, CellTable& table) {
    buildRamMap(s, table, Family::WeightMeter, s.memory.RamPage);
}
void BuildCounterRamMap(Session& s, CellTable& table) {
    buildRamMap(s, table, Family::Counter, s.memory.RamPage);
}

} // namespace memory
