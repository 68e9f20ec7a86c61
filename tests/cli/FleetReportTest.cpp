// The report of meterctl fleet: each meter's result in words, the run's
// exit code (the worst meter's), the table and the JSON.

#include "cli/FleetReport.h"
#include "cli/Context.h"

#include <gtest/gtest.h>

namespace {

using cli::FleetRow;
using cli::Sub;

// Builds a meter's row from a name and exit code: by default the meter ran and was not skipped, so
// a bare row("a", code) is a meter that ran, row(..., false) one that never started, and row(...,
// false, true) one that was skipped.
FleetRow row(const std::string& name, int code, bool started = true, bool skipped = false) {
    FleetRow r;
    r.name = name;
    r.code = code;
    r.started = started;
    r.skipped = skipped;
    return r;
}

// The word depends on the subcommand as well as the code: kOk reads "identified", "saved", "equal"
// or "written" by action. A row that never started reads "not started" for kOk or kInterrupted,
// and a skipped row reads "skipped" though its code is kOk.
TEST(FleetReport, EachMetersResultInWords) {
    struct Case {
        Sub action;
        FleetRow row;
        const char* result;
    };
    const std::vector<Case> cases = {
        {Sub::Identify, row("a", cli::kOk), "identified"},
        {Sub::Backup, row("a", cli::kOk), "saved"},
        {Sub::Compare, row("a", cli::kOk), "equal"},
        {Sub::Restore, row("a", cli::kOk), "written"},
        {Sub::Compare, row("a", cli::kDiffers), "differs"},
        {Sub::Backup, row("a", cli::kLinkFailed), "unreachable"},
        {Sub::Compare, row("a", cli::kFileFault), "file fault"},
        // restore: a file at fault is found before anything starts
        {Sub::Restore, row("a", cli::kFileFault, false), "file fault"},
        {Sub::Restore, row("a", cli::kOk, false), "not started"},
        {Sub::Backup, row("a", cli::kInterrupted), "stopped"},
        {Sub::Backup, row("a", cli::kInterrupted, false), "not started"},
        {Sub::Backup, row("a", cli::kOk, false, true), "skipped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        EXPECT_EQ(cli::fleetResult(c.action, c.row), c.result);
    }
}

// Taken together, the cases rank the codes: kInterrupted above kFileFault, kFileFault above
// kLinkFailed, kLinkFailed above kDiffers, and kDiffers above kOk. An interrupted meter sets the
// exit code even when it never started.
TEST(FleetReport, TheWorstMeterGivesTheExitCode) {
    struct Case {
        std::vector<FleetRow> rows;
        int code;
    };
    const std::vector<Case> cases = {
        {{row("a", cli::kOk), row("b", cli::kOk)}, cli::kOk},
        {{row("a", cli::kDiffers), row("b", cli::kOk)}, cli::kDiffers},
        {{row("a", cli::kDiffers), row("b", cli::kLinkFailed), row("c", cli::kOk)},
         cli::kLinkFailed},
        {{row("a", cli::kFileFault), row("b", cli::kLinkFailed), row("c", cli::kDiffers)},
         cli::kFileFault},
        {{row("a", cli::kFileFault), row("b", cli::kInterrupted, false)}, cli::kInterrupted},
        // A skipped meter is named in the report; it fails nothing.
        {{row("a", cli::kOk), row("b", cli::kOk, false, true)}, cli::kOk},
    };
    // The cases carry no label, so the index is the trace that names a failing one.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cli::fleetExit(cases[i].rows), cases[i].code);
    }
}

// Each table column is as wide as its widest cell plus two spaces: "scale_12" makes NAME 10 wide,
// "unreachable" makes RESULT 13. Seconds show one decimal, so 21.34 becomes 21.3 and 2.96 becomes
// 3.0. The skipped row, given no seconds, shows "-".
TEST(FleetReport, ARowAMeterAsATableOrJson) {
    std::vector<FleetRow> rows = {row("tank-1", cli::kOk), row("bus-b", cli::kOk, false, true),
                                  row("scale_12", cli::kLinkFailed)};
    rows[0].seconds = 21.34;
    rows[0].message = "the meter's memory image is in saved/tank-1.NVM";
    rows[1].message = "backup goes to address 1";
    rows[2].seconds = 2.96;
    rows[2].message = "Communication Failed - Port 4 \"silent\"";
    EXPECT_EQ(cli::fleetTable(Sub::Backup, rows),
              "NAME      RESULT       TIME    MESSAGE\n"
              "tank-1    saved        21.3 s  the meter's memory image is in saved/tank-1.NVM\n"
              "bus-b     skipped      -       backup goes to address 1\n"
              "scale_12  unreachable  3.0 s   Communication Failed - Port 4 \"silent\"\n");
    // The JSON keeps the table's order and values: one object to a line, each after the first
    // indented one space. The skipped row's time is null, and the quotes inside a message are
    // escaped with a backslash.
    EXPECT_EQ(cli::fleetJson(Sub::Backup, rows),
              "[{\"name\": \"tank-1\", \"result\": \"saved\", \"seconds\": 21.3, \"message\": "
              "\"the meter's memory image is in saved/tank-1.NVM\"},\n"
              " {\"name\": \"bus-b\", \"result\": \"skipped\", \"seconds\": null, \"message\": "
              "\"backup goes to address 1\"},\n"
              " {\"name\": \"scale_12\", \"result\": \"unreachable\", \"seconds\": 3.0, "
              "\"message\": \"Communication Failed - Port 4 \\\"silent\\\"\"}]\n");
}

} // namespace
