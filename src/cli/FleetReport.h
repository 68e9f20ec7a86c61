#pragma once

// The report of meterctl fleet: a row for each meter of the inventory, in
// file order (name, result, the seconds its work took, the message), as a
// table for people or JSON for scripts, and the run's exit code, the worst
// meter's. Pure: plain records in, text out.

#include "cli/Options.h"

#include <string>
#include <vector>

namespace cli {

struct FleetRow {
    std::string name;
    int code = 0;         // the meter's exit code, as the single subcommand gives it
    bool skipped = false; // not asked at all (a memory-image command at another address)
    bool started = false; // its work began
    double seconds = 0;
    std::string message;
};

// "saved", "equal", "differs", "unreachable", ... for the row of `action`.
std::string fleetResult(Sub action, const FleetRow& row);

// The name, the result, the seconds (one decimal) and the message, in
// columns; the message last, whole.
std::string fleetTable(Sub action, const std::vector<FleetRow>& rows);
// [{"name": ..., "result": ..., "seconds": 1.5, "message": ...}, ...]
std::string fleetJson(Sub action, const std::vector<FleetRow>& rows);

// The worst of the rows' codes: Ctrl-C (130), a file (4), the link (3),
// a difference (1), else 0. A skipped meter counts as none: the report
// names it and why.
int fleetExit(const std::vector<FleetRow>& rows);

} // namespace cli
