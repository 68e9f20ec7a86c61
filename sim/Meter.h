#pragma once

// One simulated meter: bytes in at given times, bytes out at given times.
// No real time and no I/O: whoever drives it (the bus, a test, metersim)
// says when each byte arrives and collects the bytes the meter transmits.
//
// The meter works from the protocol alone: a command line starts at "*",
// carries the address character and ends with a carriage return; questions
// get one line back, the rest are acted on silently.

#include "MeterConfig.h"
#include "MeterMemory.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace sim {

// One byte on the line; atUs is when its stop bit ends (it has arrived).
struct TimedByte {
    std::int64_t atUs;
    char byte;
    int baud;
};

// Microseconds one byte (start, 8 data, stop) takes on the line.
std::int64_t byteOffsetUs(std::int64_t index,
                          int baud); // end of byte `index` (0-based) after a start

class Meter {
  public:
    explicit Meter(const MeterConfig& cfg);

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
    int version() const { return nv[0x6D] >> 8; }
    // The address the meter answers to (its working serial byte).
    int address() const;
    char addressChar() const;
    int baud() const { return baud_; }
    void setBaud(int baud) { baud_ = baud; }
    // The rate the meter's transmitter actually runs at (differs from baud()
    // under the baud-mismatch fault).
    int lineBaud() const;
    bool gone() const { return gone_; }

    // --- what it measures and shows
    Signal signal;
    Faults faults;
    double valueAt(std::int64_t atUs);
    std::string readingText(double value) const;
    double peak(std::int64_t atUs);
    int displayMode() const { return ram[keys_.ramMode] >> 4; }
    void setDisplayMode(int mode);
    // Remote display text set by the computer (empty: the meter shows its reading).
    const std::string& remoteText() const { return remoteText_; }
    bool continuousOn() const { return contOn_; }
    // Custom end characters: MTYPE bit 5, with TSTOP and TSTART.
    void setEndChars(bool custom, std::uint8_t tstop, std::uint8_t tstart);
    // What ends and starts each reading of the continuous output.
    std::string readingFrame(const std::string& text) const;

    // Takes over stored memory kept from an earlier run. The firmware
    // version, the family and the serial settings stay the meter's own; the
    // RAM working copies are loaded afresh, as at power-up.
    void loadNv(const NvMemory& words);

    // --- memories, open for tests to look at and change
    NvMemory nv;
    RamMemory ram;
    NvMemory teds;
    // Number of resets of each kind received (C0-C4).
    int resets[5] = {0, 0, 0, 0, 0};

    // Told about each command line addressed to this meter and each reply.
    // kind: "command", "reply", "ignored" (heard at the wrong rate, garbled)
    std::function<void(std::int64_t atUs, const std::string& kind, const std::string& text)>
        onEvent;

  private:
    void execute(const std::string& line, std::int64_t atUs);
    void answer(std::string text, const std::string& command, std::int64_t crUs);
    void queue(const std::string& bytes, std::int64_t firstStartUs);
    void rawByte(char byte);
    void readMemory(char letter, int count, int highest, std::int64_t atUs,
                    const std::string& line);
    void writeMemory(NvMemory& mem, int count, int highest, const std::string& data, bool teds);
    void applyWrite(int word);
    void meterReset(std::int64_t atUs);
    void refreshLiveRam(std::int64_t atUs);
    void samplePeak(std::int64_t atUs);
    bool omitsCr() const;
    void event(std::int64_t atUs, const std::string& kind, const std::string& text);
    std::uint32_t random();

    MeterConfig cfg_;
    Layout layout_;
    KeyPlaces keys_;
    int baud_;
    int decimals_;
    std::uint32_t rng_;

    bool lineActive_ = false;
    std::string line_;
    bool heardNoise_ = false;

    std::deque<TimedByte> out_;
    std::deque<TimedByte> noiseOut_;
    std::int64_t txFreeUs_ = 0;

    bool contOn_ = false;
    std::int64_t contNextUs_ = 0;
    std::int64_t noiseNextUs_ = 0; // next noise slot (multiples of the interval)

    std::optional<std::int64_t> nextReadingUs() const;
    std::optional<std::int64_t> nextNoiseUs() const;
    std::string junk(size_t n);
    void generateReading();
    void generateNoise();

    double peak_ = 0;
    bool peakValid_ = false;
    std::int64_t lastSampleUs_ = 0;
    double noiseValue_ = 0;
    std::int64_t noiseAtUs_ = -1;

    int commandsHeard_ = 0;
    bool gone_ = false;

    std::string remoteText_;
    // masked display (mode C)
    enum class MaskState { Idle, Skipping, Showing } mask_ = MaskState::Idle;
    int maskCount_ = 0;
    std::string maskText_;
};

} // namespace sim
