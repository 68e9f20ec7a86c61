#pragma once

// One simulated meter: bytes in at given times, bytes out at given times.
// No real time and no I/O: whoever drives it (the bus, a test, metersim)
// says when each byte arrives and collects the bytes the meter transmits.
//
// The meter works from the protocol alone: a command line starts at "*",
// carries the address character and ends with a carriage return; questions
// get one line back, the rest are acted on silently.
//
// The meter is its command set; its parts do the rest: the framer cuts
// lines, the measurement gives values and peaks, the memory access reads and
// writes the memories, the transmitter and the line noise put bytes on the
// line, the continuous output paces the readings, and the remote display
// keeps what the computer put on the display.

#include "CommandFramer.h"
#include "ContinuousOutput.h"
#include "LineNoise.h"
#include "LineTiming.h"
#include "Measurement.h"
#include "MemoryAccess.h"
#include "MeterConfig.h"
#include "MeterMemory.h"
#include "RemoteDisplay.h"
#include "Transmitter.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace sim {

class Meter {
  public:
    explicit Meter(const MeterConfig& cfg);
    // Its parts work on its memories and signal in place: a meter stays where it is made.
    Meter(const Meter&) = delete;
    Meter& operator=(const Meter&) = delete;

    // --- driving it; calls come in time order
    // A byte has arrived at `atUs`, sent at `lineBaud`.
    void hear(char byte, std::int64_t atUs, int lineBaud);
    // Bytes put on the line that have fully arrived by `uptoUs`.
    std::string takeUpTo(std::int64_t uptoUs);
    std::deque<TimedByte> takeTimedUpTo(std::int64_t uptoUs);
    // The first byte still queued (possibly already due).
    std::optional<std::int64_t> nextQueuedUs() const;
    // What the meter puts on the line by itself (a reading of continuous
    // output, or line noise under the noise fault): when the next piece
    // starts, if one is to come; generateNext() puts that piece into the queue.
    std::optional<std::int64_t> nextOwnOutputUs() const;
    void generateNext();
    // Time passes up to `uptoUs`: with the transmitter silenced, readings
    // that would have gone out meanwhile are skipped, not sent late; noise
    // more than ten seconds old is skipped too.
    void idleUntil(std::int64_t uptoUs);

    // --- identity and line
    const MeterConfig& config() const { return cfg_; }
    int family() const { return cfg_.family; }
    Layout layout() const { return layout_; }
    int version() const { return memory_.version(); }
    // The address the meter answers to (its working serial byte).
    int address() const { return memory_.address(); }
    char addressChar() const;
    int baud() const { return baud_; }
    void setBaud(int baud) { baud_ = baud; }
    // The rate the meter's transmitter actually runs at (differs from baud()
    // under the baud-mismatch fault).
    int lineBaud() const;
    bool gone() const { return gone_; }

    // --- memories, open for tests to look at and change
    NvMemory nv;
    RamMemory ram;
    NvMemory teds;

    // --- what it measures and shows
    Signal signal;
    Faults faults;
    double valueAt(std::int64_t atUs) { return measurement_.valueAt(atUs); }
    std::string readingText(double value) const { return format_.text(value); }
    double peak(std::int64_t atUs) { return measurement_.peak(atUs); }
    int displayMode() const { return memory_.displayMode(); }
    void setDisplayMode(int mode) { memory_.setDisplayMode(mode); }
    // Remote display text set by the computer (empty: the meter shows its reading).
    const std::string& remoteText() const { return display_.text(); }
    bool continuousOn() const { return output_.on(); }
    // Custom end characters: MTYPE bit 5, with TSTOP and TSTART.
    void setEndChars(bool custom, std::uint8_t tstop, std::uint8_t tstart) {
        memory_.setEndChars(custom, tstop, tstart);
    }
    // What ends and starts each reading of the continuous output.
    std::string readingFrame(const std::string& text) const { return memory_.readingFrame(text); }

    // Takes over stored memory kept from an earlier run. The firmware
    // version, the family and the serial settings stay the meter's own; the
    // RAM working copies are loaded afresh, as at power-up.
    void loadNv(const NvMemory& words) { memory_.loadStored(words); }

    // Number of resets of each kind received (C0-C4).
    int resets[5] = {0, 0, 0, 0, 0};

    // Told about each command line addressed to this meter and each reply.
    // kind: "command", "reply", "ignored" (heard at the wrong rate, garbled)
    std::function<void(std::int64_t atUs, const std::string& kind, const std::string& text)>
        onEvent;

  private:
    void execute(const std::string& line, std::int64_t atUs);
    void answer(std::string text, const std::string& command, std::int64_t crUs);
    void readMemory(char letter, int count, int highest, std::int64_t atUs,
                    const std::string& line);
    void meterReset(std::int64_t atUs);
    void leaveBus(std::int64_t atUs);
    bool omitsCr() const;
    void event(std::int64_t atUs, const std::string& kind, const std::string& text);
    std::string junk(std::size_t n) { return junk_.bytes(n, memory_.lineEnd()); }

    std::optional<std::int64_t> nextReadingUs() const;
    std::optional<std::int64_t> nextNoiseUs() const;
    void generateReading();
    void generateNoise();

    MeterConfig cfg_;
    Layout layout_;
    int baud_;
    MemoryAccess memory_;
    Measurement measurement_;
    ReadingFormat format_;
    CommandFramer framer_;
    Transmitter transmitter_;
    ContinuousOutput output_;
    LineNoise noise_;
    JunkBytes junk_;
    RemoteDisplay display_;

    bool heardNoise_ = false;
    int commandsHeard_ = 0;
    bool gone_ = false;
};

} // namespace sim
