#pragma once

// The metersim command line: where the link goes, how the bus is wired and
// what each simulated meter is. Parsing only; nothing is opened here.

#include "MeterConfig.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// One meter as described on the command line.
struct MeterOptions {
    MeterConfig cfg;
    std::string nvFile; // keeps its non-volatile memory between runs when set
};

struct MetersimOptions {
    // The link goes in DIR/ports; empty: the folder the meter utility works in
    // (this program's own when writable, else the user's configuration folder).
    std::string dir;
    int port = 2;
    BusMode bus = BusMode::Rs232;
    std::string logFile; // empty: standard output
    // The adapter vanishes this long after the start (the pseudo-terminal
    // closes); below 0: never.
    std::int64_t adapterGoneAtUs = -1;
    // The adapter comes back (a new pseudo-terminal behind the same link)
    // this long after it vanished, and vanishes again this long after that;
    // below 0: it stays away.
    std::int64_t adapterBackAfterUs = -1;
    std::int64_t adapterAgainAfterUs = -1;
    // Like a USB serial adapter's latency timer: what the line has carried
    // is handed to the program at most every this many microseconds, in one
    // piece. 0: byte by byte, as the line carries them.
    std::int64_t latencyUs = 0;
    std::vector<MeterOptions> meters{MeterOptions{}};
};

struct ParsedOptions {
    enum class Outcome { Run, Help, Version, Error };
    Outcome outcome = Outcome::Run;
    MetersimOptions options;
    std::string error; // why the command line cannot be used (Outcome::Error)
};

// `args` are the arguments after the program name. "--version" alone asks
// for metersim's own version; with a value it is a meter option.
ParsedOptions parseMetersimOptions(const std::vector<std::string>& args);

// The text --help shows.
extern const char* const kMetersimHelp;

} // namespace sim
