#include "memory/MapBuilders.h"

#include "link/Protocol.h"
#include "link/Transport.h"

// Location 10 holds the input type; its upper low-byte digit tells the
// board. An answer that is not hex digits is no answer: its digits would
// name the wrong calibration cells.
std::int16_t ReadBoardClass(Session& s, Family meterType) {
    s.link.RcvStr.clear();
    const bool came = ask(s, "X110");
    const std::string& answer = s.link.RcvStr;
    const bool usable = came && isHex(answer);
    return memmap::boardClassFor(meterType, usable ? answer : std::string());
}

namespace {

Family familyOfMap(memmap::NvMap map) {
    return map == memmap::NvMap::Weight ? Family::WeightMeter : Family::Dpm;
}

} // namespace

void BuildNvMap(Session& s, CellTable& table, memmap::NvMap map) {
    const memmap::NvMapFacts facts = memmap::factsOf(map);
    if (facts.readsBoard) s.memory.BoardClass = ReadBoardClass(s, familyOfMap(map));
    memmap::writeNvNames(table, map, s.memory.BoardClass);
    memmap::loadNvCellMap(s.memory.NvCellMap, map);
    if (facts.pauseAfterSeconds > 0) WaitSeconds(s, float(facts.pauseAfterSeconds));
}

void BuildDpmMap(Session& s, CellTable& table) {
    BuildNvMap(s, table, memmap::NvMap::Dpm);
}
void BuildWeightMap(Session& s, CellTable& table) {
    BuildNvMap(s, table, memmap::NvMap::Weight);
}
void BuildCounterMap(Session& s, CellTable& table) {
    BuildNvMap(s, table, memmap::NvMap::Counter);
}
void BuildCurveMap(Session& s, CellTable& table) {
    BuildNvMap(s, table, memmap::NvMap::Curve);
}

void BuildRamMap(Session& s, CellTable& table, Family family, int page) {
    memmap::buildRamPage(table, s.memory.RamCellIndex, family, page);
}

void BuildDpmRamMap(Session& s, CellTable& table) {
    BuildRamMap(s, table, Family::Dpm, s.memory.RamPage);
}
void BuildWeightRamMap(Session& s, CellTable& table) {
    BuildRamMap(s, table, Family::WeightMeter, s.memory.RamPage);
}
void BuildCounterRamMap(Session& s, CellTable& table) {
    BuildRamMap(s, table, Family::Counter, s.memory.RamPage);
}
