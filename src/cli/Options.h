#pragma once

// What meterctl was asked to do: the subcommand and its options, read from
// the command line alone (the program's settings file is never read or
// written). Parsing is plain C++ on the argument texts; a fault in them is
// a UsageError whose text says what is wrong.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace cli {

enum class Sub {
    None,
    Ports,
    Identify,
    Survey,
    Backup,
    Restore,
    Compare,
    Tables,
    Capture,
    Send,
    Watch
};

enum class BusKind { Rs232, Rs485, Rs485Half };

struct Options {
    Sub sub = Sub::None;
    bool help = false; // --help: the program's help, or the subcommand's

    // The link, common to every subcommand that talks to a meter.
    int port = 2;             // port number as in the program
    std::string devicePath;   // --port given as a device path instead of a number
    std::string portsFolder;  // --ports: where COMn links are looked for (empty: beside meterctl)
    std::int16_t baudIdx = 5; // index into the program's rate list; 7: every rate
    int address = 0;          // 0: the only meter on the line; 1-31 on a bus
    BusKind bus = BusKind::Rs232;
    std::int64_t timeoutMs = 2000; // reply time-out

    bool json = false;
    // survey
    std::vector<int> addresses; // empty: 0-31
    // backup, restore, compare
    std::string file;
    bool yes = false;                 // restore without asking
    std::int32_t blockPauseMs = 4000; // after each memory-image block
    // tables
    bool ramTable = false; // else the main non-volatile table
    int page = 1;
    // tables, capture
    bool csv = false;    // tables: CSV instead of text
    std::string csvFile; // capture: the CSV file (empty: standard output)
    // capture
    std::optional<double> seconds;
    std::optional<long> count;
    std::optional<double> stall;     // seconds without a reading that end it (default: measured)
    bool reconnect = true;           // --no-reconnect: a lost port ends the capture
    std::optional<long> giveUpAfter; // seconds of reconnecting before it ends (none: never)
    // send
    std::string line;
    // watch (the inventory is `file`)
    std::string mqttUrl;      // --mqtt (empty: METERCTL_MQTT_URL, when set)
    std::string mqttCaFile;   // --mqtt-ca
    std::string mqttAuthFile; // --mqtt-auth: user on the first line, password on the second
    std::string csvFolder;    // --csv DIR
    long queue = 10000;       // readings kept while the broker is away
};

struct UsageError : std::runtime_error {
    UsageError(const std::string& what, Sub s) : std::runtime_error(what), sub(s) {}
    Sub sub; // whose usage line goes with the message
};

// Reads the arguments after the program's name. Throws UsageError.
Options parseArguments(const std::vector<std::string>& args);

// "1,5,7-9" -> 1 5 7 8 9 (each 0-31, in the order given, no repeats).
// Throws UsageError.
std::vector<int> parseAddressList(const std::string& text);

// The program's rate list: "300" ... "19200".
const std::vector<std::string>& baudList();

std::string subName(Sub s);
// The one-line usage of a subcommand (Sub::None: of the program).
std::string usageLine(Sub s);
// The whole help text of a subcommand, with an example (Sub::None: the
// program's, listing the subcommands).
std::string helpText(Sub s);

} // namespace cli
