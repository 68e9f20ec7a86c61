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

#include "memory/TablePlans.h"
#include "session/CellTable.h"
#include "session/Session.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace memory {

struct ReadEvent {
    enum class Kind {
        Named,       // the names stand in the table, no values yet
        BlockRead,   // block `block` came and its values are in the table
        BlockFailed, // block `block` did not come: its cells stay without values
        // Block `block` came, but not as the hex digits its read gives (noise
        // on the line, two meters at once): what the table makes of it is
        // said by the caller's choice of MalformedReplies.
        BlockMalformed,
    };
    Kind kind = Kind::Named;
    size_t block = 0; // index into the plan's reads
};

// Called with the table as it stands after each step.
using ReadProgress = std::function<void(const session::CellTable& table, const ReadEvent& event)>;

// A block whose reply was not of its read's form, and what was wrong.
struct MalformedBlock {
    size_t block = 0;  // index into the plan's reads
    std::string fault; // "holds the character \"q\"", as memory::replyFault says it
};

// What becomes of a reply that came but is not of its read's form.
enum class MalformedReplies {
    Shown,   // written into the cells as it came, as every reply is (the window's table)
    Dropped, // a failed read: its cells stay without values
};

struct TableRead {
    session::CellTable table;
    int blocksFailed = 0;
    std::vector<MalformedBlock> malformed;
    // The port was lost or the program is ending: the reading stopped there
    // and sent nothing more.
    bool cut = false;
};

// Runs `plan`: writes the names into an empty table (the DPM and weight
// maps ask the meter for the input board first), then reads the blocks in
// order, each followed by its pause, and writes each block's values into
// its cells. A failed block costs no pause and the next block is still
// read. The last block that came is left in memory.TblHigh, TblLow and
// TblData. The link counts as busy throughout. A reply that came but is
// not of its read's form is told as BlockMalformed and kept in
// TableRead::malformed; `malformed` says whether its values are shown.
TableRead readTable(session::Session& s, const memory::TablePlan& plan,
                    const ReadProgress& progress = {},
                    MalformedReplies malformed = MalformedReplies::Shown);

// How many hex digits the reply to `read` holds: four a location for
// non-volatile words, two for RAM bytes.
size_t replyDigits(const BlockRead& read, bool ram);
// Why `reply` is not the reply to `read` ("is empty", "holds the character
// \"q\"", "holds 9 characters"); empty when it is.
std::string replyFault(const BlockRead& read, bool ram, const std::string& reply);
// Why the reply to a hand-typed G, R or X line is not the meter's hex digits
// ("is empty", "holds the character \"q\""); empty when it is. Its length is
// not judged: the typed count may ask beyond what the meter has.
std::string typedReplyFault(const std::string& reply);

// One block read: asks the meter with `read.command` and, when the answer
// came, waits `pauseSeconds` and returns the block (the answer as it came).
// None when the receive failed; there is no pause then.
std::optional<session::MemoryBlock> readBlock(session::Session& s, const memory::BlockRead& read,
                                              double pauseSeconds);

// The RAM page of the current family and memory.RamPage with the values
// the console holds (memory.RamHeld): the part of a two-page answer for the
// page, else memory.TblHigh, TblLow and TblData as handed over. Reads
// nothing. None for a family without RAM maps.
std::optional<session::CellTable> heldRamTable(session::Session& s);

} // namespace memory
