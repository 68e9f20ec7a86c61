#pragma once

// What a simulated meter is: its identity, its line, what it measures and
// which faults it shows. Plain values, so a test or the command line can
// fill one in and hand it to sim::Meter.

#include <cstdint>

namespace sim {

// What the meter measures; readings are taken from this at the moment they
// are asked for (or sent, for continuous output).
struct Signal {
    enum class Kind { Steady, Ramp, Sine, Noise };
    Kind kind = Kind::Steady;
    double value = 12.3;    // centre value
    double amplitude = 0.0; // ramp and sine swing this far either side; noise at most this far
    double periodS = 10.0;  // ramp and sine period in seconds
};

// Faults shown on request. They may be changed between exchanges.
struct Faults {
    bool silent = false;           // the transmitter is dead: no replies, no continuous output
    bool noCarriageReturn = false; // replies lack their closing carriage return
    bool echo = false;             // a question is answered with the command line itself
    bool garbage = false;      // a reply's text is replaced by junk bytes (NUL, 128-255 among them)
    int slowPieceChars = 0;    // > 0: replies go out in pieces of this many bytes ...
    int slowGapMs = 1500;      // ... with this silence between the pieces
    bool baudMismatch = false; // the meter runs at a rate other than its configured one
    int dropAfterCommands = -1; // >= 0: after this many commands to it, the meter leaves the bus
    std::int64_t dropAtUs = -1; // >= 0: the meter leaves the bus at this time
    int junkBefore = 0;   // > 0: this many junk bytes (never a carriage return) lead each reply
    int noiseEveryMs = 0; // > 0: junk on the line this often, whatever else happens, and never
    int noiseBytes = 3;   // ... an end character: this many bytes each time
};

struct MeterConfig {
    // Reported family code: 1 DPM, 2 weight meter, 3 counter, 5-7 their
    // transmitters, 8, 0, 4 and 9 and above. The memory layout follows the
    // base family (codes other than 2, 3, 6, 7 lay out their memory as a DPM).
    int family = 1;
    // Firmware version byte; -1 picks a current one for the family (DPM and
    // others 40 hex, counters 50 hex).
    int version = -1;
    int address = 0; // 0-31
    int baud = 9600;
    // Input board class of a DPM (1-3) or weight meter (1-2); chooses INPTYPE.
    int boardClass = 1;
    // A counter with the VF custom-curve memory (its INPTYPE in RAM 2D lies
    // strictly between 128 and 176).
    bool vfCurve = true;
    // Remote display mode, 0-F: the first digit of RAM 34.
    int displayMode = 0;
    // Custom end characters for continuous output (MTYPE bit 5 set, TSTOP
    // and TSTART as given); otherwise each reading ends with a carriage return.
    bool customEndChars = false;
    std::uint8_t tstop = 0x0D;
    std::uint8_t tstart = 0x00;
    // Reading text: sign, then digits padded with zeros to `width` characters
    // in all (0: no padding, as many digits as the value needs); `decimals`
    // < 0 picks the family's usual (counter 0, others 1).
    int decimals = -1;
    int width = 8;
    // Old firmware (DPM below 26 hex, counter below 44 hex) ends its replies
    // without a carriage return when this is set.
    bool oldFirmwareOmitsCr = true;
    // Time from the command's carriage return to the reply's first byte.
    int turnaroundMs = 20;
    // Continuous output sends a reading this often, or back to back when the
    // line is too slow for that.
    int outputPeriodMs = 100;
    // How often the meter takes a measurement (the peak follows these).
    int conversionMs = 50;
    std::uint32_t seed = 1; // noise, garbage and believable memory filler
    Signal signal;
    Faults faults;
};

// How the computer and the meters share the line.
enum class BusMode {
    Rs232,     // point to point
    Rs485Full, // four wires: the computer hears only the meters
    Rs485Half, // two wires: the computer also hears its own transmission
};

} // namespace sim
