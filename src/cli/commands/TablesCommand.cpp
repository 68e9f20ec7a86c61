/*
 * Reads either the RAM table or the main non-volatile table of the meter, following the plan known
 * for its family and page, and prints the cells as text or CSV. Blocks that failed or came back
 * garbled leave their cells without values. Each such block is reported after the table is
 * printed, and it turns the exit code into a link failure.
 */
#include "cli/Commands.h"

#include "cli/Output.h"
#include "link/Protocol.h"
#include "link/Transport.h"
#include "memory/MemoryReader.h"
#include "memory/TablePlans.h"
#include "memory/TableText.h"

namespace cli {

using memory::MalformedBlock;
using memory::MalformedReplies;
using memory::ReadEvent;
using memory::readTable;
using memory::TableRead;
using meterlink::commandLine;
using meterlink::hex2;
using session::CellTable;

int runTables(Context& c) {
    auto& s = c.s;
    interruptAtOnce(c);
    if (const int code = openMeter(c)) return finish(c, code);
    const auto plan = memory::planFor(c.o.ramTable ? memory::Table::Ram : memory::Table::MainNv,
                                      s.meter.family(), c.o.page);
    if (!plan) {
        say(c, "the memory tables of this meter's family (code " +
                   std::to_string(s.meter.MeterType) + ") are not known");
        return finish(c, kLinkFailed);
    }
    ProgressLine progress(c, "tables");
    // A garbled reply is a failed read: its cells are left without values
    // rather than filled with what noise made of them.
    const TableRead r = readTable(
        s, *plan,
        [&](const CellTable&, const ReadEvent& e) {
            // Events of kind Named leave the progress line as it is. Other events show the 0-based
            // block as 1-based, so block 0 of a 4-read plan shows as "block 1 of 4".
            if (e.kind != ReadEvent::Kind::Named)
                progress.set("block " + std::to_string(e.block + 1) + " of " +
                             std::to_string(plan->reads.size()));
        },
        MalformedReplies::Dropped);
    // A cut read prints no table at all; c.interrupted tells a Ctrl-C apart from a lost link.
    if (r.cut) return finish(c, c.interrupted ? kInterrupted : kLinkFailed);
    c.io.out << (c.o.csv ? memory::tableAsCsv(r.table) : tableText(r.table)) << std::flush;
    int code = kOk;
    // m.block indexes plan->reads, which gives the command and the location range named in the
    // message.
    for (const MalformedBlock& m : r.malformed) {
        const memory::BlockRead& b = plan->reads[m.block];
        say(c, "the reply to " + commandLine(s, b.command) + " (locations " +
                   hex2(unsigned(b.low)) + "-" + hex2(unsigned(b.high)) + ") was not " +
                   std::to_string(memory::replyDigits(b, plan->ram)) + " hexadecimal digits (it " +
                   m.fault + "): their cells have no values");
        code = kLinkFailed;
    }
    if (r.blocksFailed > 0) {
        say(c, std::to_string(r.blocksFailed) +
                   " block(s) did not come from the meter: their cells have no values");
        code = kLinkFailed;
    }
    return finish(c, code);
}

} // namespace cli
