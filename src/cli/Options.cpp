/*
 * Turns meterctl's argument list into an Options value and holds the help texts. parseArguments
 * first finds the subcommand with subcommandOf, then readOptions walks every argument. Each option
 * is checked against the subcommand with allowed(), takes its value from '=' or the next argument,
 * and is set by setSharedOption or else by the subcommand's own setter from parserOf. Only after
 * all options are read does the subcommand's words handler take the remaining words, so checks
 * that join options and words see every option whatever their order. Every refusal throws
 * UsageError carrying the subcommand.
 */
#include "cli/Options.h"

#include "console/ConsoleRules.h"
#include "link/Protocol.h"
#include "nvmfiles/NvmFiles.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <set>

namespace cli {

using meterlink::countFromChar;

namespace {

// One row per subcommand in subs(): its name is what subcommandOf matches on the command line and
// what subName, usageLine and helpText show.
struct SubInfo {
    Sub sub;
    const char* name;
    const char* summary; // one line in the program's help
    const char* args;    // after the name in the usage line
    const char* help;    // what it does, then an example
};

// Appended to the help of each subcommand that takesLinkOptions accepts, and to the general help.
const char* const kLinkHelp =
    R"(Link options:
  --port N|PATH     port number as in the program (default 2), a device path,
                    or a network serial server (rfc2217://HOST:PORT, tcp://HOST:PORT)
  --baud B          300, 600, 1200, 2400, 4800, 9600 (default) or 19200
  --address A       0-31; 0 (default): the only meter on the line, 1-31: that
                    meter on a bus
  --bus KIND        rs232 (default), rs485, rs485-half (two wires: RTS turns
                    the line around)
  --timeout MS      reply time-out (default 2000, as the program waits)
  --ports DIR       where COMn links are looked for (default: ports beside
                    meterctl, as the program looks)
)";

// The order of this list is the order of the general help's subcommand list; the function-local
// static is built once, on first use.
const std::vector<SubInfo>& subs() {
    static const std::vector<SubInfo> list = {
        {Sub::Ports, "ports", "the port numbers and the device each stands for",
         "[--json] [--ports DIR]",
         "Lists the port numbers and the device (or link) each stands for, as the\n"
         "Establish window shows them.\n\n"
         "Example:\n  meterctl ports --json\n"},
        {Sub::Identify, "identify", "family, version, address and board class of the meter",
         "[link options] [--json]",
         "Opens the link and identifies the meter as Establish does (wake-up,\n"
         "address, version, family, VF curve) and reads its input board: prints\n"
         "family, version, address and board class.\n\n"
         "Example:\n  meterctl identify --port 2 --baud 9600 --json\n"},
        {Sub::Survey, "survey", "every meter that answers on a bus, at one rate or all",
         "[link options] [--addresses LIST] [--baud all] [--json]",
         "Asks every address (default 0-31) at the given rate, or at every rate with\n"
         "--baud all, and prints one line per meter that answered: address, family,\n"
         "version, rate. A short --timeout makes a bus of 32 quick to survey.\n\n"
         "  --addresses LIST  e.g. 1,5,7-9\n\n"
         "Example:\n  meterctl survey --bus rs485 --addresses 1-10 --timeout 250\n"},
        {Sub::Backup, "backup", "Meter to File: the memory image into a .NVM file",
         "FILE.NVM [link options] [--block-pause MS]",
         "Meter to File: reads the meter's non-volatile memory (five blocks, from\n"
         "address 1 as the program asks) into FILE. The file is written only when\n"
         "all five blocks came whole; an existing file is left untouched otherwise.\n\n"
         "The memory-image commands always go to address 1, as the program sends\n"
         "them: --address takes 1 or none (0); another address is refused.\n\n"
         "  --block-pause MS  pause after each block (default 4000, as the program)\n\n"
         "Example:\n  meterctl backup shipped.NVM --port 3\n"},
        {Sub::Restore, "restore", "File to Meter: a .NVM file into the meter",
         "FILE.NVM [link options] [--yes] [--block-pause MS]",
         "File to Meter: checks FILE whole, then writes its five blocks into the\n"
         "meter. Asks first on a terminal; --yes is needed when standard input is\n"
         "not a terminal. Ctrl-C stops after the block under way and its pause; a\n"
         "second Ctrl-C within 2 s stops at once.\n\n"
         "The memory-image commands always go to address 1, as the program sends\n"
         "them: --address takes 1 or none (0); another address is refused.\n\n"
         "  --yes             write without asking\n"
         "  --block-pause MS  pause after each block (default 4000, as the program)\n\n"
         "Example:\n  meterctl restore shipped.NVM --port 3 --yes\n"},
        {Sub::Compare, "compare", "the locations where the meter differs from a .NVM file",
         "FILE.NVM [link options] [--json] [--block-pause MS]",
         "Reads the meter's non-volatile memory and lists the locations that differ\n"
         "from FILE by their names in the memory maps. Exit code 0 when equal, 1 when\n"
         "they differ.\n\n"
         "The memory-image commands always go to address 1, as the program sends\n"
         "them: --address takes 1 or none (0); another address is refused.\n\n"
         "  --block-pause MS  pause after each block (default 4000, as the program)\n\n"
         "Example:\n  meterctl compare shipped.NVM --port 3\n"},
        {Sub::Tables, "tables", "a memory table (main or ram) as text or CSV",
         "main|ram [link options] [--page 1|2] [--csv]",
         "Reads a memory table as the memory menu shows it (named cells and their\n"
         "values): main, the non-volatile memory, or ram (page 1 or 2).\n\n"
         "  --page N  the RAM page, 1 (default) or 2\n"
         "  --csv     Location,Value rows (CSV, as the program saves a table)\n\n"
         "Example:\n  meterctl tables main --csv > main.csv\n"},
        {Sub::Capture, "capture", "the continuous output as CSV lines",
         "[link options] [--seconds N | --count N] [--csv FILE] [--stall S] "
         "[--no-reconnect | --give-up-after S]",
         "Reads the meter's end characters from its setup (writing nothing into\n"
         "it), starts its continuous output and writes each whole reading as a CSV\n"
         "row, as the program records readings: local time (ISO 8601, milliseconds,\n"
         "zone offset), the reading as sent without its end characters, its value\n"
         "as its digits give it (empty when it has none). Ends after --seconds or\n"
         "--count, or at Ctrl-C; the output is then stopped and the file complete.\n"
         "A meter that stops sending ends it with exit code 3.\n\n"
         "A port that is lost (an adapter pulled out, a network server gone) is\n"
         "opened again as the program does it, after 0.5 s, then twice as long each\n"
         "time up to 30 s, and the capture goes on once the same meter answers;\n"
         "--count counts the readings on both sides of the gap. Standard error says\n"
         "when the link was lost, each attempt that failed and when it came back;\n"
         "rows with an empty reading mark the gap (Status \"link lost\", \"link back\").\n"
         "Another meter behind the port hears identification only and ends the\n"
         "capture (\"other meter\", exit code 3), as does --give-up-after (\"gave\n"
         "up\"). Ctrl-C or the end of --seconds while reconnecting ends it at once\n"
         "(\"gave up\", exit code 3).\n\n"
         "  --seconds N  capture for N seconds\n"
         "  --count N    capture N readings\n"
         "  --csv FILE   write to FILE instead of standard output (whole rows, at\n"
         "               least once a second)\n"
         "  --stall S    end when no reading came for S seconds (default: five of\n"
         "               the meter's reading periods, at least 2 s; 10 s for the\n"
         "               first readings)\n"
         "  --no-reconnect\n"
         "               end at the first loss of the port (exit code 3)\n"
         "  --give-up-after S\n"
         "               stop reconnecting after S whole seconds (exit code 3)\n\n"
         "Example:\n  meterctl capture --seconds 3600 --csv hour.csv\n"},
        {Sub::Send, "send", "one console command line and its answer", "LINE [link options]",
         "Sends one command line as the console does (the line as typed, with its\n"
         "asterisk and address) and prints the answer: a reading, or the table of\n"
         "the memory read. The line is refused, as the console refuses it, when it\n"
         "holds a line break or a character beyond Latin-1, or is longer than the\n"
         "command box holds (32767 characters). An answer that is not the meter's\n"
         "text (printable characters; hex digits for a memory read) is a failed\n"
         "read (exit 3) and is not printed.\n\n"
         "Example:\n  meterctl send '*1X16D'\n"},
        {Sub::Watch, "watch", "the readings of an inventory of meters to MQTT and CSV",
         "INVENTORY [--mqtt URL] [--mqtt-ca FILE] [--mqtt-auth FILE] [--csv DIR] [--queue N]",
         "Reads every meter of the inventory (a YAML file, see docs/inventory.md):\n"
         "streaming meters by their continuous output, polled meters by the Latest\n"
         "command, each port in its own thread. Each reading goes to the MQTT broker\n"
         "(PREFIX/NAME/reading, with retained PREFIX/NAME/status and identity) and to\n"
         "a CSV file per meter and day. A lost port is reconnected. Runs until\n"
         "SIGTERM or Ctrl-C: the streaming meters are stopped, the statuses go offline\n"
         "and the exit code is 0. SIGHUP reopens the CSV files.\n\n"
         "  --mqtt URL        mqtt://HOST[:PORT]/PREFIX or mqtts://... (TLS); default\n"
         "                    METERCTL_MQTT_URL; PREFIX default meters\n"
         "  --mqtt-ca FILE    the CA certificate for mqtts (default: the system's)\n"
         "  --mqtt-auth FILE  user on the first line, password on the second (else\n"
         "                    METERCTL_MQTT_USER and METERCTL_MQTT_PASSWORD)\n"
         "  --csv DIR         DIR/NAME-YYYY-MM-DD.csv for each meter\n"
         "  --queue N         readings kept while the broker is away (default 10000;\n"
         "                    the oldest are dropped first)\n\n"
         "Exit codes: 0 ended by a signal; 2 usage or inventory error; 3 could not\n"
         "start (the broker refused the credentials, the CSV folder not writable).\n\n"
         "Example:\n  meterctl watch /etc/meterutil/plant.yaml --mqtt mqtt://localhost/meters\n"},
    };
    return list;
}

// Linear search over subs(); Sub::None has no row and gives nullptr, so callers fall back to their
// general text.
const SubInfo* infoOf(Sub s) {
    for (const SubInfo& i : subs())
        if (i.sub == s) return &i;
    return nullptr;
}

bool talksToMeter(Sub s) {
    // Ports only lists ports and None stands for no subcommand, so these two keep out the link
    // options.
    return s != Sub::Ports && s != Sub::None;
}

// The link of each meter comes from the inventory.
bool takesLinkOptions(Sub s) {
    return talksToMeter(s) && s != Sub::Watch;
}

// Which subcommands take each option beyond the link options.
bool allowed(const std::string& option, Sub s) {
    static const std::set<std::string> link = {"--port", "--baud", "--address", "--bus",
                                               "--timeout"};
    // --help and --ports are accepted whatever the subcommand, including Sub::None when only
    // --help stands on the line.
    if (option == "--help") return true;
    if (option == "--ports") return true;
    if (link.count(option)) return takesLinkOptions(s);
    if (option == "--json")
        return s == Sub::Ports || s == Sub::Identify || s == Sub::Survey || s == Sub::Compare;
    if (option == "--addresses") return s == Sub::Survey;
    if (option == "--yes") return s == Sub::Restore;
    if (option == "--block-pause")
        return s == Sub::Backup || s == Sub::Restore || s == Sub::Compare;
    if (option == "--page") return s == Sub::Tables;
    // --csv means a different thing for each: a flag for tables, the output file for capture, the
    // folder for watch; takesValue follows the same split.
    if (option == "--csv") return s == Sub::Tables || s == Sub::Capture || s == Sub::Watch;
    if (option == "--mqtt" || option == "--mqtt-ca" || option == "--mqtt-auth" ||
        option == "--queue")
        return s == Sub::Watch;
    if (option == "--seconds" || option == "--count" || option == "--stall" ||
        option == "--no-reconnect" || option == "--give-up-after")
        return s == Sub::Capture;
    // Anything else is refused; readOptions then asks knownOption whether to call it unknown or
    // misplaced.
    return false;
}

bool knownOption(const std::string& option) {
    // Used only to word a refusal: a name here that no branch of allowed() grants is reported as
    // not belonging to the subcommand rather than as unknown.
    static const std::set<std::string> known = {
        "--port",      "--baud",         "--address",       "--bus",   "--timeout",
        "--ports",     "--json",         "--addresses",     "--yes",   "--block-pause",
        "--page",      "--csv",          "--seconds",       "--count", "--help",
        "--stall",     "--no-reconnect", "--give-up-after", "--mqtt",  "--mqtt-ca",
        "--mqtt-auth", "--queue"};
    return known.count(option) > 0;
}

// An argument that stands for an option (before "--"): a dash and more.
bool looksLikeOption(const std::string& a) {
    // A lone '-' counts as a word, and '--' is left to the callers as the end of the options.
    return a.size() > 1 && a[0] == '-' && a != "--";
}

// The command line as the shell gives it: UTF-8. Each character's code
// point; a byte that does not belong to a UTF-8 character stands for
// U+FFFD, which the meter cannot take either.
std::u32string codePoints(const std::string& utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t more = 0;
        char32_t code = 0;
        char32_t least = 0;
        // The lead byte's top bits give how many continuation bytes follow and the smallest code
        // that length may carry: C3 A9 starts with 0x03, then (0x03 << 6) | 0x29 = 0xE9, which is
        // at least 0x80, so it gives U+00E9.
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            more = 1;
            code = lead & 0x1F;
            least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            more = 2;
            code = lead & 0x0F;
            least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            more = 3;
            code = lead & 0x07;
            least = 0x10000;
        } else {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        std::size_t k = 1;
        // Stops early at the end of the text or at a byte that is not a continuation byte; that
        // byte is then read afresh as the next lead.
        for (; k <= more && i + k < utf8.size(); ++k) {
            const auto c = static_cast<unsigned char>(utf8[i + k]);
            if ((c & 0xC0) != 0x80) break;
            code = (code << 6) | (c & 0x3F);
        }
        // Too few continuation bytes, an overlong form such as C0 80, a code beyond U+10FFFF, or a
        // UTF-16 surrogate each become one U+FFFD.
        if (k <= more || code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            out += U'\uFFFD';
            i += k; // the bytes that seemed to belong to it
            continue;
        }
        out += code;
        i += k;
    }
    return out;
}

// The line `send` is given, as the console would send it: refused for what
// the console refuses (one line, Latin-1, the command box's length), else
// its characters as Latin-1 bytes.
std::string sendableLine(const std::string& utf8) {
    const std::u32string codes = codePoints(utf8);
    // The refusal is a usage error of send, with the console's reason as its message.
    if (const auto why = console::unsendableLine(codes)) throw UsageError(*why, Sub::Send);
    std::string bytes;
    bytes.reserve(codes.size());
    // Each character becomes one byte holding its low eight bits, which equals the code itself for
    // anything within Latin-1 (up to 0xFF).
    for (const char32_t c : codes)
        bytes += static_cast<char>(c);
    return bytes;
}

bool takesValue(const std::string& option, Sub s) {
    // --yes, --json, --help and --no-reconnect are flags; --csv takes a value only for capture and
    // watch, because for tables it is a flag.
    static const std::set<std::string> valued = {
        "--port",          "--baud",        "--address", "--bus",       "--timeout", "--ports",
        "--addresses",     "--block-pause", "--page",    "--seconds",   "--count",   "--stall",
        "--give-up-after", "--mqtt",        "--mqtt-ca", "--mqtt-auth", "--queue"};
    if (option == "--csv") return s == Sub::Capture || s == Sub::Watch;
    return valued.count(option) > 0;
}

// A whole decimal number from `least` to `most`, all of the text.
long wholeNumber(const std::string& text, long least, long most, const std::string& what, Sub s) {
    // Only the digits 0-9 pass: a sign, spaces, a decimal point or an exponent make the text
    // refused, while leading zeros are fine, so "0123" is 123.
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
    errno = 0;
    // Text of more than nine digits gets -1, below every least the callers pass, so it is refused;
    // nine digits always fit a long.
    const long v = digits && text.size() <= 9 ? std::strtol(text.c_str(), nullptr, 10) : -1;
    if (!digits || errno != 0 || v < least || v > most)
        throw UsageError(what + " must be a whole number from " + std::to_string(least) + " to " +
                             std::to_string(most) + ", not \"" + text + "\"",
                         s);
    return v;
}

} // namespace

// setSharedOption stores the position in this list as baudIdx; survey's 'all' is 7, one past 19200
// at position 6.
const std::vector<std::string>& baudList() {
    static const std::vector<std::string> list = {"300",  "600",  "1200", "2400",
                                                  "4800", "9600", "19200"};
    return list;
}

std::string subName(Sub s) {
    const SubInfo* i = infoOf(s);
    return i ? i->name : "";
}

std::string usageLine(Sub s) {
    if (const SubInfo* i = infoOf(s))
        return std::string("usage: meterctl ") + i->name + " " + i->args;
    // Sub::None, like any subcommand without a row, gets the general usage line.
    return "usage: meterctl SUBCOMMAND [options]   (meterctl --help lists them)";
}

std::string helpText(Sub s) {
    if (const SubInfo* i = infoOf(s)) {
        std::string text = usageLine(s) + "\n\n" + i->help;
        // Only subcommands that take the link options get the link help appended; ports and watch
        // do not.
        if (takesLinkOptions(s)) text += std::string("\n") + kLinkHelp;
        return text;
    }
    std::string text = "meterctl - the meter utility's command-line companion\n\n"
                       "usage: meterctl SUBCOMMAND [options]\n"
                       "       meterctl SUBCOMMAND --help\n"
                       "       meterctl --version\n\nSubcommands:\n";
    for (const SubInfo& info : subs()) {
        const std::string name = info.name;
        // Names are padded to 10 columns; the unsigned subtraction needs every name to stay at
        // most 10 characters (the longest, identify, has 8).
        text += "  " + name + std::string(10 - name.size(), ' ') + info.summary + "\n";
    }
    text += std::string("\n") + kLinkHelp +
            "\nMessages go to standard error. Exit codes: 0 success; 1 compare found\n"
            "differences (or restore was declined); 2 usage error; 3 the link failed;\n"
            "4 a file could not be read or written (standard output too), or was\n"
            "malformed; 130 stopped by Ctrl-C. \"--\" ends the options: what follows\n"
            "is a file name or a command line even when it starts with \"-\".\n\n"
            "Example:\n  meterctl identify --port 2\n";
    return text;
}

// Parses a comma-separated list of addresses 0-31 or ranges such as 7-9, keeping each address once
// in first-seen order: "1,5,7-9,5" gives 1, 5, 7, 8, 9.
std::vector<int> parseAddressList(const std::string& text) {
    std::vector<int> out;
    std::size_t from = 0;
    const auto add = [&](int a) {
        if (std::find(out.begin(), out.end(), a) == out.end()) out.push_back(a);
    };
    for (;;) {
        // An empty part, as from a doubled or trailing comma, reaches wholeNumber as "" and is
        // refused.
        const std::size_t comma = text.find(',', from);
        const std::string part =
            text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        // Only the first dash splits a range, so "1-2-3" leaves "2-3" as the upper bound and is
        // refused, and "-3" has an empty lower bound.
        const std::size_t dash = part.find('-');
        if (dash == std::string::npos) {
            add(int(wholeNumber(part, 0, 31, "an address", Sub::Survey)));
        } else {
            const int first =
                int(wholeNumber(part.substr(0, dash), 0, 31, "an address", Sub::Survey));
            const int last =
                int(wholeNumber(part.substr(dash + 1), 0, 31, "an address", Sub::Survey));
            if (last < first)
                throw UsageError("the address range \"" + part + "\" runs backwards", Sub::Survey);
            for (int a = first; a <= last; ++a)
                add(a);
        }
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return out;
}

namespace {

// The subcommand comes first (only --help may stand before it): what the
// options after it mean depends on it.
Sub subcommandOf(const std::vector<std::string>& args) {
    // Gives None for an empty list or one holding only --help, -h and "--"; otherwise the first
    // other argument must be a subcommand name.
    Sub sub = Sub::None;
    bool ended = false; // "--": no option follows
    for (const std::string& a : args) {
        // --help and -h may stand before the subcommand and are skipped here; readOptions sets the
        // help flag when it meets them.
        if (!ended && (a == "--help" || a == "-h")) continue;
        if (!ended && a == "--") {
            ended = true;
            continue;
        }
        // An option before the subcommand is refused outright, and the part before any '=' decides
        // whether it is called unknown or misplaced.
        if (!ended && looksLikeOption(a)) {
            const std::string name = a.substr(0, a.find('='));
            if (!knownOption(name)) throw UsageError("unknown option " + name, Sub::None);
            throw UsageError("the subcommand comes first: " + a + " belongs to one", Sub::None);
        }
        // After "--" a word is still matched against the names, so "meterctl -- capture" picks
        // capture.
        for (const SubInfo& info : subs())
            if (a == info.name) sub = info.sub;
        if (sub == Sub::None) throw UsageError("unknown subcommand \"" + a + "\"", Sub::None);
        // Only the first word is looked at; the rest are left to readOptions.
        break;
    }
    return sub;
}

// The options every subcommand may be given: --help, the link's, --ports
// and --json (allowed() says which take them). False for any other.
bool setSharedOption(const std::string& name, const std::string& value, Options& o) {
    const Sub sub = o.sub;
    if (name == "--help") {
        o.help = true;
    } else if (name == "--port") {
        const bool number = !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
            return c >= '0' && c <= '9';
        });
        if (number)
            o.port = int(wholeNumber(value, 1, 32767, "--port", sub));
        else if (value.find('/') != std::string::npos)
            o.devicePath = value;
        else
            throw UsageError(
                "--port takes a port number, a device path or a network address, not \"" + value +
                    "\"",
                sub);
    } else if (name == "--baud") {
        const auto& list = baudList();
        const auto it = std::find(list.begin(), list.end(), value);
        // 'all' is taken only for survey; for other subcommands it falls to the error, whose text
        // offers 'all' only for survey.
        if (value == "all" && sub == Sub::Survey)
            o.baudIdx = 7;
        else if (it != list.end())
            o.baudIdx = std::int16_t(it - list.begin());
        else
            throw UsageError("--baud must be one of 300, 600, 1200, 2400, 4800, 9600, 19200" +
                                 std::string(sub == Sub::Survey ? " or all" : "") + ", not \"" +
                                 value + "\"",
                             sub);
    } else if (name == "--address") {
        o.address = int(wholeNumber(value, 0, 31, "--address", sub));
    } else if (name == "--bus") {
        if (value == "rs232")
            o.bus = BusKind::Rs232;
        else if (value == "rs485")
            o.bus = BusKind::Rs485;
        else if (value == "rs485-half")
            o.bus = BusKind::Rs485Half;
        else
            throw UsageError("--bus must be rs232, rs485 or rs485-half, not \"" + value + "\"",
                             sub);
    } else if (name == "--timeout") {
        // The reply time-out is 10 to 60000 ms.
        o.timeoutMs = wholeNumber(value, 10, 60000, "--timeout", sub);
    } else if (name == "--ports") {
        if (value.empty()) throw UsageError("--ports needs a folder", sub);
        o.portsFolder = value;
    } else if (name == "--json") {
        o.json = true;
    } else {
        // False hands the option on to the subcommand's own setter in readOptions.
        return false;
    }
    return true;
}

// The one word a subcommand takes after it.
std::string oneWord(const std::vector<std::string>& words, const char* what, Sub sub) {
    // Exactly one word: none, or a second word, is a usage error naming it.
    if (words.empty()) throw UsageError(std::string(what) + " is missing", sub);
    if (words.size() > 1) throw UsageError("unexpected \"" + words[1] + "\"", sub);
    return words.front();
}

void noWords(const std::vector<std::string>& words, Options& o) {
    if (!words.empty()) throw UsageError("unexpected \"" + words.front() + "\"", o.sub);
}

// survey

void setSurveyOption(const std::string& name, const std::string& value, Options& o) {
    // Only --addresses reaches here, since allowed() grants survey no other option of its own.
    if (name == "--addresses") o.addresses = parseAddressList(value);
}

// backup, restore, compare: the memory-image file

void setImageOption(const std::string& name, const std::string& value, Options& o) {
    // --yes arrives only for restore, since allowed() keeps it from backup and compare;
    // --block-pause is 0 to 60000 ms.
    if (name == "--yes")
        o.yes = true;
    else if (name == "--block-pause")
        o.blockPauseMs = std::int32_t(wholeNumber(value, 0, 60000, "--block-pause", o.sub));
}

void imageWords(const std::vector<std::string>& words, Options& o) {
    const Sub sub = o.sub;
    o.file = oneWord(words, "the file name", sub);
    // oneWord lets an empty argument such as "" through, so it is refused here.
    if (o.file.empty()) throw UsageError("the file name is empty", sub);
    // The memory-image commands reach one address whatever the meter's:
    // a meter named at another would have its neighbour's image read or
    // written in its place.
    const int imageAddress = countFromChar(nvmfiles::kFileAddress[0]);
    // Address 0, for the only meter on the line, passes along with the image address itself; this
    // runs after every option is read, so --address may stand before or after the file name.
    if (o.address != 0 && o.address != imageAddress)
        throw UsageError(subName(sub) + " goes to address " + std::to_string(imageAddress) +
                             ", where the program sends the memory-image commands, not to "
                             "--address " +
                             std::to_string(o.address) + ": nothing was sent",
                         sub);
}

// tables

void setTablesOption(const std::string& name, const std::string& value, Options& o) {
    if (name == "--page")
        o.page = int(wholeNumber(value, 1, 2, "--page", o.sub));
    else if (name == "--csv")
        o.csv = true;
}

void tablesWords(const std::vector<std::string>& words, Options& o) {
    const std::string which = oneWord(words, "the table (main or ram)", o.sub);
    if (which == "ram")
        o.ramTable = true;
    else if (which != "main")
        throw UsageError("the table is main or ram, not \"" + which + "\"", o.sub);
    // Only a page other than 1 is refused for main, so "--page 1" passes; the check needs --page
    // already read, which running the words step after readOptions gives.
    if (o.ramTable == false && o.page != 1)
        throw UsageError("--page applies to the ram table only", o.sub);
}

// capture

void setCaptureOption(const std::string& name, const std::string& value, Options& o) {
    const Sub sub = o.sub;
    if (name == "--csv") {
        o.csv = true;
        if (value.empty()) throw UsageError("--csv needs a file name", sub);
        o.csvFile = value;
    } else if (name == "--seconds" || name == "--stall") {
        char* end = nullptr;
        errno = 0;
        // strtod takes fractions and exponents, so 1.5 and 2e1 pass; an empty value leaves end at
        // the terminator and needs its own check, and trailing text, overflow, infinity, NaN,
        // zero, negatives and anything above 1e7 are refused.
        const double v = std::strtod(value.c_str(), &end);
        if (value.empty() || *end != '\0' || errno != 0 || !std::isfinite(v) || v <= 0 || v > 1e7)
            throw UsageError(name + " must be a number of seconds above 0, not \"" + value + "\"",
                             sub);
        (name == "--seconds" ? o.seconds : o.stall) = v;
    } else if (name == "--count") {
        // A count from 1 up to 999999999 readings.
        o.count = wholeNumber(value, 1, 999999999, "--count", sub);
    } else if (name == "--no-reconnect") {
        o.reconnect = false;
    } else if (name == "--give-up-after") {
        o.giveUpAfter = wholeNumber(value, 1, 999999999, "--give-up-after", sub);
    }
}

void captureWords(const std::vector<std::string>& words, Options& o) {
    noWords(words, o);
    // Checked once all options are read, so their order on the line does not matter.
    if (o.seconds && o.count) throw UsageError("give --seconds or --count, not both", o.sub);
    if (!o.reconnect && o.giveUpAfter)
        throw UsageError("give --no-reconnect or --give-up-after, not both", o.sub);
}

// send

void sendWords(const std::vector<std::string>& words, Options& o) {
    // sendableLine turns the word into Latin-1 bytes and throws for what the console refuses.
    o.line = sendableLine(oneWord(words, "the command line", o.sub));
}

// watch

void setWatchOption(const std::string& name, const std::string& value, Options& o) {
    // Every watch option takes a value, so an empty one such as "--mqtt=" is refused before the
    // name is looked at.
    if (value.empty()) throw UsageError(name + " needs a value", o.sub);
    if (name == "--mqtt")
        o.mqttUrl = value;
    else if (name == "--mqtt-ca")
        o.mqttCaFile = value;
    else if (name == "--mqtt-auth")
        o.mqttAuthFile = value;
    else if (name == "--csv")
        o.csvFolder = value;
    else if (name == "--queue")
        o.queue = wholeNumber(value, 1, 10'000'000, "--queue", o.sub);
}

void watchWords(const std::vector<std::string>& words, Options& o) {
    o.file = oneWord(words, "the inventory file", o.sub);
    if (o.file.empty()) throw UsageError("the inventory file name is empty", o.sub);
}

// Options reach a subcommand's setter only when allowed() grants them and setSharedOption did not
// take them; for the subcommands using this there are none.
void noOptions(const std::string&, const std::string&, Options&) {}

// Each subcommand's own options (beyond the shared ones; allowed() has
// already said it takes them) and the words after it.
struct SubParser {
    Sub sub;
    void (*option)(const std::string& name, const std::string& value, Options& o);
    void (*words)(const std::vector<std::string>& words, Options& o);
};

// Linear search; Sub::None, like any subcommand without a row, gets the parser that does nothing
// with options and refuses stray words.
const SubParser& parserOf(Sub s) {
    static const SubParser parsers[] = {
        {Sub::Ports, noOptions, noWords},
        {Sub::Identify, noOptions, noWords},
        {Sub::Survey, setSurveyOption, noWords},
        {Sub::Backup, setImageOption, imageWords},
        {Sub::Restore, setImageOption, imageWords},
        {Sub::Compare, setImageOption, imageWords},
        {Sub::Tables, setTablesOption, tablesWords},
        {Sub::Capture, setCaptureOption, captureWords},
        {Sub::Send, noOptions, sendWords},
        {Sub::Watch, setWatchOption, watchWords},
    };
    static const SubParser none = {Sub::None, noOptions, noWords};
    for (const SubParser& p : parsers)
        if (p.sub == s) return p;
    return none;
}

// Reads the options after the subcommand into `o`, each checked against
// it, and returns the words that are no option, in order.
std::vector<std::string> readOptions(const std::vector<std::string>& args, Options& o) {
    const Sub sub = o.sub;
    std::vector<std::string> words; // after the subcommand
    // The first word equal to the subcommand's name is the subcommand itself and is dropped; a
    // later equal word is an ordinary word.
    bool seenSub = false;
    bool ended = false; // "--": no option follows
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i];
        if (!ended && a == "--") {
            ended = true;
            continue;
        }
        // -h counts as --help here too, also after the subcommand.
        if (!ended && a == "-h") a = "--help";
        // After "--" every argument is a word, even one starting with '-', such as a file name or
        // a command line.
        if (ended || !looksLikeOption(a)) {
            if (!seenSub && sub != Sub::None && a == subName(sub)) {
                seenSub = true;
                continue;
            }
            words.push_back(a);
            continue;
        }
        std::string name = a, value;
        bool hasValue = false;
        // --name=value splits at the first '=', so the value may itself hold '='; the '=' sets
        // hasValue even when the value is empty.
        if (const std::size_t eq = a.find('='); eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            hasValue = true;
        }
        // The name is checked against the subcommand before any value is read, so an option of
        // another subcommand is refused by name.
        if (!allowed(name, sub)) {
            if (!knownOption(name)) throw UsageError("unknown option " + name, sub);
            throw UsageError(name + " is not an option of " + subName(sub), sub);
        }
        // Without '=', a valued option takes the next argument whatever it looks like, so "--port
        // -1" hands "-1" to --port, which refuses it.
        if (takesValue(name, sub) && !hasValue) {
            if (i + 1 >= args.size()) throw UsageError(name + " needs a value", sub);
            value = args[++i];
            hasValue = true;
        } else if (!takesValue(name, sub) && hasValue) {
            throw UsageError(name + " takes no value", sub);
        }
        // Shared options first; any other goes to the subcommand's setter.
        if (!setSharedOption(name, value, o)) parserOf(sub).option(name, value, o);
    }
    return words;
}

} // namespace

Options parseArguments(const std::vector<std::string>& args) {
    Options o;
    o.sub = subcommandOf(args);
    const std::vector<std::string> words = readOptions(args, o);
    // Help returns before the subcommand and its words are checked, so "meterctl --help" and
    // "meterctl backup --help" need no file, though every option given was still checked.
    if (o.help) return o;
    if (o.sub == Sub::None) throw UsageError("no subcommand given", Sub::None);
    parserOf(o.sub).words(words, o);
    return o;
}

} // namespace cli
