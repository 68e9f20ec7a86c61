#pragma once

// Reading a memory table from the meter without any window: a plan (what
// the table reads, TablePlans.h) and the link in, a table of named cells
// with their values out. Whoever shows the table follows the reading
// through a progress callback.
//
//   auto plan = memory::planFor(memory::Table::MainNv, s.meter.family());
//   if (plan) {
//       TableRead r = readTable(s, *plan, [&](const CellTable& t, const ReadEvent& e) {
//           show(t);                                   // names first, then block by block
//           if (e.kind == ReadEvent::Kind::BlockFailed) ...;
//       });
//   }

#include "memory/CellTable.h"
#include "memory/TablePlans.h"
#include "session/Session.h"

#include <cstddef>
#include <functional>
#include <optional>

struct ReadEvent {
    enum class Kind {
        Named,       // the names stand in the table, no values yet
        BlockRead,   // block `block` came and its values are in the table
        BlockFailed, // block `block` did not come: its cells stay without values
    };
    Kind kind = Kind::Named;
    size_t block = 0; // index into the plan's reads
};

// Called with the table as it stands after each step.
using ReadProgress = std::function<void(const CellTable& table, const ReadEvent& event)>;

struct TableRead {
    CellTable table;
    int blocksFailed = 0;
    // The port was lost or the program is ending: the reading stopped there
    // and sent nothing more.
    bool cut = false;
};

// Runs `plan`: writes the names into an empty table (the DPM and weight
// maps ask the meter for the input board first), then reads the blocks in
// order, each followed by its pause, and writes each block's values into
// its cells. A failed block costs no pause and the next block is still
// read. The last block that came is left in memory.TblHigh, TblLow and
// TblData. The link counts as busy throughout.
TableRead readTable(Session& s, const memory::TablePlan& plan, const ReadProgress& progress = {});

// One block read: asks the meter with `read.command` and, when the answer
// came, waits `pauseSeconds` and returns the block (the answer as it came).
// None when the receive failed; there is no pause then.
std::optional<MemoryBlock> readBlock(Session& s, const memory::BlockRead& read,
                                     double pauseSeconds);

// The RAM page of the current family and memory.RamPage with the values
// the console holds (memory.RamHeld): the part of a two-page answer for the
// page, else memory.TblHigh, TblLow and TblData as handed over. Reads
// nothing. None for a family without RAM maps.
std::optional<CellTable> heldRamTable(Session& s);
