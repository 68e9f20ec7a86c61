/*
 * Sends the parsed subcommand to its run function and passes that function's exit code, together
 * with both output streams, through settleOutput.
 */
#include "cli/Commands.h"

#include "cli/Output.h"

namespace cli {

namespace {

int runNamed(Context& c) {
    switch (c.o.sub) {
    case Sub::Ports:
        return runPorts(c);
    case Sub::Identify:
        return runIdentify(c);
    case Sub::Survey:
        return runSurvey(c);
    case Sub::Backup:
        return runBackup(c);
    case Sub::Restore:
        return runRestore(c);
    case Sub::Compare:
        return runCompare(c);
    case Sub::Tables:
        return runTables(c);
    case Sub::Capture:
        return runCapture(c);
    case Sub::Send:
        return runSend(c);
    case Sub::Watch:
        return runWatch(c);
    // Sub::None, and any value without a case, falls through to the usage exit code 2.
    case Sub::None:
        break;
    }
    return kUsage;
}

} // namespace

int runSubcommand(Context& c) {
    // Whatever the subcommand, output that never arrived is no success.
    return settleOutput(c.io.out, c.io.err, runNamed(c));
}

} // namespace cli
