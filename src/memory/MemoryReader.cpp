/*
 * Runs a table plan against the meter and rebuilds RAM tables from values already held. readTable
 * names the cells through the map builders, then reads each block with readBlock, checks its reply
 * with replyFault and writes accepted replies into the cells through the fill routines of
 * MemoryMaps.h, reporting every step to the caller's callback. Each block written into the table
 * is also copied into the session's memory state by keepLastBlock, which heldRamTable later reads
 * back to rebuild a RAM page without touching the line.
 */
#include "memory/MemoryReader.h"

#include "link/Protocol.h"
#include "link/Transport.h"
#include "memory/MapBuilders.h"
#include "memory/MemoryMaps.h"

#include <cstdio>

namespace memory {

using meterlink::ask;
using meterlink::characterText;
using meterlink::isHex;
using meterlink::lineGone;
using meterlink::LinkBusy;
using meterlink::pauseOnLine;
using session::CellTable;
using session::Family;
using session::isKnownFamily;
using session::MemoryBlock;
using session::MemoryState;
using session::Session;

namespace {

// An empty callback is allowed; every step then goes unreported.
void report(const ReadProgress& progress, const CellTable& table, ReadEvent::Kind kind,
            size_t block = 0) {
    if (progress) progress(table, ReadEvent{kind, block});
}

// Only blocks whose values reach the table pass through here, so a failed or dropped block leaves
// the previously kept block in place.
void keepLastBlock(MemoryState& m, const MemoryBlock& block) {
    m.TblHigh = static_cast<std::int16_t>(block.high);
    m.TblLow = static_cast<std::int16_t>(block.low);
    m.TblData = block.data;
}

} // namespace

std::optional<MemoryBlock> readBlock(Session& s, const memory::BlockRead& read,
                                     double pauseSeconds) {
    if (!ask(s, read.command)) return std::nullopt;
    MemoryBlock block{read.high, read.low, s.link.RcvStr, read.nameOffset};
    pauseOnLine(s, pauseSeconds);
    return block;
}

size_t replyDigits(const BlockRead& read, bool ram) {
    // Example: the read 0x00-0x22 spans 35 locations, so a non-volatile reply holds 140 digits and
    // a RAM reply 70.
    return static_cast<size_t>(read.high - read.low + 1) * (ram ? 2u : 4u);
}

// The checks run in this order, so a reply that is both the wrong length and holds a non-hex
// character is told by its character.
std::string replyFault(const BlockRead& read, bool ram, const std::string& reply) {
    if (reply.empty()) return "is empty";
    for (const char c : reply)
        if (!isHex(std::string_view(&c, 1))) return "holds " + characterText(c);
    if (reply.size() != replyDigits(read, ram))
        return "holds " + std::to_string(reply.size()) + " characters";
    return {};
}

std::string typedReplyFault(const std::string& reply) {
    if (reply.empty()) return "is empty";
    for (const char c : reply)
        if (!isHex(std::string_view(&c, 1))) return "holds " + characterText(c);
    return {};
}

TableRead readTable(Session& s, const memory::TablePlan& plan, const ReadProgress& progress,
                    MalformedReplies malformed) {
    // Held for the whole run, including the early return after a broken pause.
    LinkBusy busy(s);
    TableRead result;
    CellTable& table = result.table;
    if (plan.ram)
        buildRamMap(s, table, plan.family, plan.page);
    else
        buildNvMap(s, table, plan.map);
    report(progress, table, ReadEvent::Kind::Named);

    // A pause broken off ends the run with the names in the table and no block sent.
    if (plan.pauseBeforeReads > 0 && !pauseOnLine(s, plan.pauseBeforeReads)) {
        result.cut = true;
        return result;
    }
    for (size_t i = 0; i < plan.reads.size(); ++i) {
        // Checked before each send, so nothing more goes out once the line is gone.
        if (lineGone(s)) {
            result.cut = true;
            break;
        }
        const std::optional<MemoryBlock> block = readBlock(s, plan.reads[i], plan.pauseAfterBlock);
        if (!block) {
            ++result.blocksFailed;
            report(progress, table, ReadEvent::Kind::BlockFailed, i);
            continue;
        }
        const std::string fault = memory::replyFault(plan.reads[i], plan.ram, block->data);
        if (!fault.empty()) result.malformed.push_back({i, fault});
        // A malformed reply is always listed, but whether its values and the kept last block
        // change follows the caller's choice.
        if (fault.empty() || malformed == MalformedReplies::Shown) {
            if (plan.ram)
                FillRamCells(table, s.memory.RamCellIndex, *block);
            else
                FillNvCells(table, s.memory.NvCellMap, *block);
            keepLastBlock(s.memory, *block);
        }
        report(progress, table,
               fault.empty() ? ReadEvent::Kind::BlockRead : ReadEvent::Kind::BlockMalformed, i);
    }
    return result;
}

std::optional<CellTable> heldRamTable(Session& s) {
    const Family family = s.meter.family();
    if (!isKnownFamily(family)) return std::nullopt;
    auto& m = s.memory;
    CellTable table;
    buildRamMap(s, table, family, m.RamPage);
    MemoryBlock block{m.TblHigh, m.TblLow, m.TblData, 0};
    // With a two-page answer held, the page's half replaces the last block and is kept as the last
    // block, so later readers see the same values.
    if (m.RamSpan == 2) {
        if (m.RamPage == 1)
            block = {m.RamLowTo, m.RamLowFrom, m.RamLowData, 0};
        else
            block = {m.RamHighTo, m.RamHighFrom, m.RamHighData, 0};
        keepLastBlock(m, block);
    }
    FillRamCells(table, m.RamCellIndex, block);
    return table;
}

} // namespace memory
