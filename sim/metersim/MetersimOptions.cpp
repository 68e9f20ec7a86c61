/*
 * Turns metersim's arguments into MetersimOptions. parseMetersimOptions checks for a lone
 * --version first, then runs parseInto over every argument. The helpers throw UsageError and one
 * catch turns it into Outcome::Error, so the first bad argument ends parsing. Meter options go to
 * the last meter in the list: the options start with one meter, and each --meter appends another.
 * Line-wide settings such as --dir, --port, --bus, --log, --latency and the vanish faults may
 * appear anywhere, a later value replacing an earlier one. --latency takes 0-1000 ms and stores
 * microseconds, e.g. 16 becomes 16000.
 */
#include "MetersimOptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <sstream>

namespace sim {

// Printed for --help; many of the ranges it states are the ones parseInto and parseFault check
// below, so a changed limit needs both.
const char* const kMetersimHelp = R"(metersim - a simulated meter on a serial port

Usage: metersim [options] [--meter [meter options]]...

Opens a pseudo-terminal and links it as DIR/ports/COMn, where the meter
utility looks for its ports first: choose port n in the program and it talks
to the simulated meter(s). Runs until Ctrl-C (SIGINT) or SIGTERM, then
removes the link.

The meter reads the rate the program set on the port and hears nothing at
any other rate (wrong baud rate: silence). It answers the commands of the
meter protocol: the wake-up line, A0/A1 continuous output, B1 latest
reading, B2 peak (B4 on counters), C0-C4 resets, J132 address byte, X reads
of the non-volatile memory, G/R reads of the RAM, W writes, T TEDS writes,
H/K/L remote display values, and the masked remote display (mode C).

Where and how:
  --dir DIR         make the link in DIR/ports (default: the folder the meter
                    utility works in: the one that holds this program when it
                    is writable, else $XDG_CONFIG_HOME/meterutil, by default
                    ~/.config/meterutil; give the meter utility's folder here)
  --port N          port number of the link, COMn (default 2, as in the
                    default settings line 15021)
  --bus MODE        rs232 (default), rs485 (four wires), rs485-half (two
                    wires: the program hears its own transmission back)
  --log FILE        write the log to FILE instead of standard output
  --latency MS      hand what the line carried to the program in one piece at
                    most every MS milliseconds, as a USB serial adapter does
                    (default 0: byte by byte, as the line carries them)
  --help            show this text
  --version         alone: show metersim's own version (with a value it is
                    the meter option below)

Meter options apply to the meter being described; --meter starts the
description of another meter on the same bus (each answers only its own
address character and "0"):
  --family N        reported family code: 1 DPM (default), 2 weight meter,
                    3 counter, 5-7 their transmitters, 8, 0, 4 and 9 up
  --version HEX     firmware version byte (default 40, counters 50); DPMs
                    below 26 and counters below 44 leave out the carriage
                    return at the end of their replies
  --address N       address 0-31 (default 0)
  --baud N          300, 600, 1200, 2400, 4800, 9600 (default) or 19200
  --board N         input board class 1-3 (DPM) or 1-2 (weight meter)
  --no-vf           a counter without the VF custom-curve memory
  --mode HEX        remote display mode 0-F (first digit of RAM 34)
  --signal KIND[:VALUE[:AMPLITUDE[:PERIOD]]]
                    what the meter measures: steady (default), ramp, sine or
                    noise around VALUE (default 12.3), swinging AMPLITUDE
                    either side, PERIOD seconds (default 10)
  --decimals N      digits after the point in readings (default 1, counters 0)
  --width N         characters of a reading with its sign (default 8); 0: as
                    many as the value needs, no leading zeros (readings then
                    change length with the value)
  --end STOP[:START]
                    custom end characters for continuous output, as hex codes
                    (MTYPE bit 5 set, TSTOP and TSTART stored); e.g. --end 03:0A
                    ends each reading with ETX and starts it with LF. Note
                    that the meter then reports its family code with bit 5
                    set (20 hex added), as its MTYPE byte holds both.
  --period MS       a reading every MS milliseconds in continuous output
                    (default 100; never faster than the line allows)
  --turnaround MS   time from a command's carriage return to the reply
                    (default 20)
  --seed N          varies the noise and the calibration values
  --nv-file FILE    keep the non-volatile memory in FILE between runs: read
                    at start when it exists, written after every W command and
                    at the end (the family, version, address and baud given
                    here stay the meter's own)
  --fault NAME      show a fault (may be repeated):
                      silent          no replies and no output at all
                      no-cr           replies without their carriage return
                      echo            questions answered with the command itself
                      garbage         replies replaced by junk bytes (NUL and
                                      bytes of 128 and above among them)
                      slow[:N[:MS]]   replies in pieces of N bytes (default 2)
                                      with MS ms between them (default 1500)
                      baud-mismatch   the meter runs at another rate than --baud
                      junk-before[:N] N junk bytes (default 3, never a carriage
                                      return) in front of every reply
                      noise[:MS[:N]]  N junk bytes (default 3) on the line every
                                      MS ms (default 50), with no end character
                                      among them, whatever else happens
                      drop[:N]        leaves the bus after N commands (default 3)
                      drop-at:S       leaves the bus S seconds after the start
                      vanish-at:S     the adapter vanishes S seconds after the
                                      start: the pseudo-terminal closes and the
                                      link goes (for the whole line, whichever
                                      meter it is given with)
                      vanish-every:S[:B]
                                      the adapter vanishes every S seconds and
                                      comes back B seconds later (default 5),
                                      as an adapter pulled out and put back in

The log shows, with a timestamp, every line the program sent (<- ...) and
every reply (-> ...); control characters appear as <CR>, <LF>, <NUL> or <xx>.

Examples:
  metersim --dir /opt/meter
  metersim --family 3 --address 12 --baud 4800 --signal sine:500:100:5
  metersim --bus rs485-half --address 1 --meter --family 2 --address 2
  metersim --fault slow:3:1800 --log /tmp/meter.log
  metersim --fault silent --fault noise:50      a noisy line, no meter answering
)";

namespace {

// Thrown by the parsing helpers; turned into ParsedOptions::error.
struct UsageError {
    // Becomes ParsedOptions::error unchanged.
    std::string why;
};

// The whole text must be a number: "12x" fails on the leftover character, a value beyond long
// fails through errno, and an empty text is reported as a missing value. strtol skips leading
// spaces and takes a sign, so "-5" passes here and is left to ranged to refuse; in base 16 a "0x"
// prefix is also accepted.
long number(const std::string& text, const std::string& option, int base = 10) {
    if (text.empty()) throw UsageError{option + " needs a value"};
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, base);
    if (errno != 0 || *end != '\0') throw UsageError{option + ": \"" + text + "\" is not a number"};
    return v;
}

// Like number but for decimals, e.g. "2.5"; "abc" fails because end stays at the start of the
// text.
double real(const std::string& text, const std::string& option) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0')
        throw UsageError{option + ": \"" + text + "\" is not a number"};
    return v;
}

// getline yields no field after a final separator, so one is added. "03:" gives {"03", ""}, "a::b"
// gives {"a", "", "b"}, and "" gives no parts. An empty part later fails in number as a missing
// value.
std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, sep))
        parts.push_back(part);
    if (!text.empty() && text.back() == sep) parts.emplace_back();
    return parts;
}

// Part i as a number, or fallback when the text has fewer parts: "slow:3" gives 3-byte pieces and
// the 1500 ms default gap, while "slow:3:" has an empty third part and fails.
int count(const std::vector<std::string>& p, size_t i, int fallback, const std::string& option) {
    return p.size() > i ? static_cast<int>(number(p[i], option)) : fallback;
}

// Meter faults go into f; the vanish faults go into o because the adapter belongs to the whole
// line. Flags are only ever set, so repeated --fault options add up, while a repeated numeric
// fault replaces the earlier numbers.
void parseFault(MetersimOptions& o, Faults& f, const std::string& text) {
    const auto p = split(text, ':');
    // An empty text has no parts and ends up as an unknown fault.
    const std::string name = p.empty() ? "" : p[0];
    if (name == "silent")
        f.silent = true;
    else if (name == "no-cr")
        f.noCarriageReturn = true;
    else if (name == "echo")
        f.echo = true;
    else if (name == "garbage")
        f.garbage = true;
    else if (name == "baud-mismatch")
        f.baudMismatch = true;
    else if (name == "slow") {
        f.slowPieceChars = count(p, 1, 2, "--fault slow");
        f.slowGapMs = count(p, 2, 1500, "--fault slow");
        if (f.slowPieceChars < 1 || f.slowGapMs < 0)
            throw UsageError{"--fault slow: pieces of at least one byte"};
    } else if (name == "junk-before") {
        f.junkBefore = count(p, 1, 3, "--fault junk-before");
        if (f.junkBefore < 1 || f.junkBefore > 256)
            throw UsageError{"--fault junk-before: 1-256 bytes"};
    } else if (name == "noise") {
        // E.g. noise:20 gives 3 junk bytes every 20 ms, and noise:20:5 gives 5.
        f.noiseEveryMs = count(p, 1, 50, "--fault noise");
        f.noiseBytes = count(p, 2, 3, "--fault noise");
        if (f.noiseEveryMs < 1 || f.noiseBytes < 1 || f.noiseBytes > 256)
            throw UsageError{"--fault noise: every 1 ms or more, 1-256 bytes"};
    } else if (name == "drop") {
        f.dropAfterCommands = count(p, 1, 3, "--fault drop");
        if (f.dropAfterCommands < 0) throw UsageError{"--fault drop: a count of 0 or more"};
    } else if (name == "drop-at" || name == "vanish-at") {
        if (p.size() < 2)
            throw UsageError{"--fault " + name + " needs seconds, e.g. " + name + ":30"};
        // Seconds become microseconds, truncated: drop-at:2.5 gives 2500000 us. vanish-at writes
        // the line's start time, replacing any earlier vanish-at or vanish-every start.
        const double s = real(p[1], "--fault " + name);
        if (s < 0) throw UsageError{"--fault " + name + ": 0 seconds or more"};
        (name == "drop-at" ? f.dropAtUs : o.adapterGoneAtUs) = static_cast<std::int64_t>(s * 1e6);
    } else if (name == "vanish-every") {
        if (p.size() < 2)
            throw UsageError{"--fault vanish-every needs seconds, e.g. vanish-every:60:5"};
        // vanish-every:60 gives gone at 60 s, back 5 s later and gone again 60 s after each
        // return; both parts must be above 0, so the adapter cannot come back at once.
        const double every = real(p[1], "--fault vanish-every");
        const double back = p.size() > 2 ? real(p[2], "--fault vanish-every") : 5.0;
        if (every <= 0 || back <= 0)
            throw UsageError{"--fault vanish-every: more than 0 seconds each"};
        o.adapterGoneAtUs = static_cast<std::int64_t>(every * 1e6);
        o.adapterBackAfterUs = static_cast<std::int64_t>(back * 1e6);
        o.adapterAgainAfterUs = static_cast<std::int64_t>(every * 1e6);
    } else {
        throw UsageError{"unknown fault \"" + text + "\""};
    }
}

// The kind is required. Value, amplitude and period change only when given, so "sine:500" keeps
// any earlier amplitude and period. The period check also covers a period set by an earlier
// --signal.
void parseSignal(Signal& s, const std::string& text) {
    const auto p = split(text, ':');
    const std::string kind = p.empty() ? "" : p[0];
    if (kind == "steady")
        s.kind = Signal::Kind::Steady;
    else if (kind == "ramp")
        s.kind = Signal::Kind::Ramp;
    else if (kind == "sine")
        s.kind = Signal::Kind::Sine;
    else if (kind == "noise")
        s.kind = Signal::Kind::Noise;
    else
        throw UsageError{"unknown signal \"" + kind + "\" (steady, ramp, sine or noise)"};
    if (p.size() > 1) s.value = real(p[1], "--signal");
    if (p.size() > 2) s.amplitude = real(p[2], "--signal");
    if (p.size() > 3) s.periodS = real(p[3], "--signal");
    if (s.periodS <= 0) throw UsageError{"--signal: the period must be above 0"};
}

// number plus a closed range, with range as the message; base 16 reads "--version 40" as 64 and
// "--mode F" as 15.
int ranged(const std::string& text, const std::string& option, int low, int high,
           const std::string& range, int base = 10) {
    const long v = number(text, option, base);
    if (v < low || v > high) throw UsageError{option + ": " + range};
    return static_cast<int>(v);
}

// Returns false for --help.
bool parseInto(MetersimOptions& o, const std::vector<std::string>& args) {
    // value() takes the next argument and moves i past it, so an option's value is never read as
    // an option; an option at the end with no value throws.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) throw UsageError{a + " needs a value"};
            return args[++i];
        };
        // Taken anew for each argument so they name the newest meter; --meter's emplace_back may
        // move the vector's elements, and these references are not used after it in that step.
        MeterOptions& m = o.meters.back();
        MeterConfig& c = m.cfg;
        // --help wins as soon as it is reached: arguments after it are not checked, though an
        // error before it has already ended parsing.
        if (a == "--help" || a == "-h")
            return false;
        else if (a == "--dir")
            o.dir = value();
        else if (a == "--port")
            o.port = ranged(value(), a, 1, 9999, "a number from 1 up");
        else if (a == "--bus") {
            // Any other bus name is an error, and o.bus keeps its earlier value only until the
            // throw ends parsing.
            const std::string b = value();
            if (b == "rs232")
                o.bus = BusMode::Rs232;
            else if (b == "rs485")
                o.bus = BusMode::Rs485Full;
            else if (b == "rs485-half")
                o.bus = BusMode::Rs485Half;
            else
                throw UsageError{"--bus: rs232, rs485 or rs485-half"};
        } else if (a == "--log")
            o.logFile = value();
        else if (a == "--latency")
            o.latencyUs = std::int64_t(ranged(value(), a, 0, 1000, "0-1000 (ms)")) * 1000;
        else if (a == "--meter")
            o.meters.emplace_back();
        else if (a == "--family")
            c.family = ranged(value(), a, 0, 255, "0-255");
        else if (a == "--version")
            c.version = ranged(value(), a, 0, 255, "00-FF (hex)", 16);
        else if (a == "--address")
            c.address = ranged(value(), a, 0, 31, "0-31");
        else if (a == "--baud") {
            // Any number is parsed first, then kept only if it is one of the listed rates: 4800
            // passes, 14400 fails.
            c.baud = static_cast<int>(number(value(), a));
            const int rates[] = {300, 600, 1200, 2400, 4800, 9600, 19200};
            if (std::find(std::begin(rates), std::end(rates), c.baud) == std::end(rates))
                throw UsageError{"--baud: 300, 600, 1200, 2400, 4800, 9600 or 19200"};
        } else if (a == "--board")
            c.boardClass = ranged(value(), a, 1, 3, "1-3");
        else if (a == "--no-vf")
            c.vfCurve = false;
        else if (a == "--mode")
            c.displayMode = ranged(value(), a, 0, 15, "one hex digit 0-F", 16);
        else if (a == "--signal")
            parseSignal(c.signal, value());
        else if (a == "--decimals")
            c.decimals = ranged(value(), a, 0, 6, "0-6");
        else if (a == "--width") {
            // ranged lets 1 through, so it is refused by its own check.
            c.width = ranged(value(), a, 0, 20, "0 or 2-20");
            if (c.width == 1) throw UsageError{"--width: 0 or 2-20"};
        } else if (a == "--end") {
            // --end 03:0A stores tstop 0x03 and tstart 0x0A, while --end 03 leaves tstart at 0.
            // Only the low byte is kept, so 1FF becomes 0xFF, and an empty stop part fails as a
            // missing value.
            const auto p = split(value(), ':');
            c.customEndChars = true;
            c.tstop = static_cast<std::uint8_t>(number(p.empty() ? "" : p[0], a, 16) & 0xFF);
            c.tstart = p.size() > 1 ? static_cast<std::uint8_t>(number(p[1], a, 16) & 0xFF) : 0;
        } else if (a == "--period")
            c.outputPeriodMs = ranged(value(), a, 1, 3'600'000, "1 ms or more");
        else if (a == "--turnaround")
            c.turnaroundMs = ranged(value(), a, 0, 3'600'000, "0 ms or more");
        else if (a == "--seed")
            c.seed = static_cast<std::uint32_t>(number(value(), a));
        else if (a == "--nv-file")
            m.nvFile = value();
        else if (a == "--fault")
            parseFault(o, c.faults, value());
        else
            throw UsageError{"unknown option \"" + a + "\""};
    }
    // Every argument accepted: the outcome stays Run.
    return true;
}

} // namespace

// A lone --version asks for metersim's own version. With anything more it goes through parseInto
// as the meter's hex firmware version, and a --version with nothing after it fails as missing a
// value.
ParsedOptions parseMetersimOptions(const std::vector<std::string>& args) {
    ParsedOptions r;
    try {
        if (args.size() == 1 && args[0] == "--version")
            r.outcome = ParsedOptions::Outcome::Version;
        else if (!parseInto(r.options, args))
            r.outcome = ParsedOptions::Outcome::Help;
    } catch (const UsageError& e) {
        // options keep whatever was set before the throw; error holds the message.
        r.outcome = ParsedOptions::Outcome::Error;
        r.error = e.why;
    }
    return r;
}

} // namespace sim
