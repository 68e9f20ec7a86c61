#pragma once

// The subcommands of meterctl. Each one takes the Session (whose port,
// clock, event pump and dialogs the caller chose), the options and the
// streams, runs the program's own routines (identification, the memory
// reader and plans, Meter to File and File to Meter, the recorder, the
// acquisition engine, the console's command line) and returns the exit code.

#include "cli/Context.h"

namespace cli {

int runPorts(Context& c);
int runIdentify(Context& c);
int runSurvey(Context& c);
int runBackup(Context& c);
int runRestore(Context& c);
int runCompare(Context& c);
int runTables(Context& c);
int runCapture(Context& c);
int runSend(Context& c);
int runWatch(Context& c);

// The subcommand the options name.
int runSubcommand(Context& c);

} // namespace cli
