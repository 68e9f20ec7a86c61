#include "memory/MapBuilders.h"

#include "link/Transport.h"
#include "memory/MemoryMaps.h"

namespace {

// Location 10 holds the input type; its upper low-byte digit tells the board.
std::int16_t readBoardClass(Session& s, int meterType) {
    s.link.SendStr = "*" + s.meter.MeterAddr + "X110";
    s.link.RcvStr.clear();
    SendCommand(s);
    ReceiveReply(s);
    const std::string answer = s.link.CommFail == 1 ? std::string() : s.link.RcvStr;
    return memmap::boardClassFor(meterType, answer);
}

void buildNv(Session& s, CellTable& table, memmap::NvMap map) {
    memmap::writeNvNames(table, map, s.memory.BoardClass);
    memmap::loadNvCellMap(s.memory, map);
}

} // namespace

void BuildDpmMap(Session& s, CellTable& table) {
    table.fixedRows = 3;
    s.memory.BoardClass = readBoardClass(s, memmap::kDpm);
    buildNv(s, table, memmap::NvMap::Dpm);
    WaitSeconds(s, 0.2f);
}

void BuildWeightMap(Session& s, CellTable& table) {
    table.fixedRows = 3;
    s.memory.BoardClass = readBoardClass(s, memmap::kWeightMeter);
    buildNv(s, table, memmap::NvMap::Weight);
}

void BuildCounterMap(Session& s, CellTable& table) {
    buildNv(s, table, memmap::NvMap::Counter);
    WaitSeconds(s, 0.2f);
}

void BuildCurveMap(Session& s, CellTable& table) {
    buildNv(s, table, memmap::NvMap::Curve);
}

void BuildDpmRamMap(Session& s, CellTable& table) {
    memmap::buildRamPage(table, s.memory, memmap::kDpm, s.memory.RamPage);
}

void BuildWeightRamMap(Session& s, CellTable& table) {
    memmap::buildRamPage(table, s.memory, memmap::kWeightMeter, s.memory.RamPage);
}

void BuildCounterRamMap(Session& s, CellTable& table) {
    memmap::buildRamPage(table, s.memory, memmap::kCounter, s.memory.RamPage);
}
