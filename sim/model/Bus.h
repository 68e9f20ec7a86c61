#pragma once

// The line between the computer and one or more simulated meters. The
// computer's bytes go out at its baud rate, one after another; each meter
// hears every byte when it has fully arrived; the meters' bytes come back at
// their own times. On a two-wire (half-duplex) bus the computer also hears
// its own transmission.
//
// Everything is in microseconds on the caller's clock; nothing here waits.

#include "Meter.h"
#include "MeterConfig.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// A line the computer sent, as heard on the bus: from its first byte up to
// (not including) its carriage return. `terminated` is false for text sent
// without a carriage return (raw sends), cut off at a pause.
struct HeardLine {
    std::int64_t atUs; // when its last byte arrived
    std::string text;
    bool terminated = true;
};

class Bus {
  public:
    explicit Bus(BusMode mode = BusMode::Rs232) : mode_(mode) {}

    BusMode mode() const { return mode_; }
    void setMode(BusMode mode) { mode_ = mode; }

    Meter& addMeter(const MeterConfig& cfg);
    Meter& meter(size_t i) { return *meters_.at(i); }
    const Meter& meter(size_t i) const { return *meters_.at(i); }
    size_t meterCount() const { return meters_.size(); }

    // The computer writes `bytes` at `atUs` with its port at `baud`. They
    // leave after anything it wrote before.
    void fromHost(const std::string& bytes, std::int64_t atUs, int baud);
    // Bytes that have reached the computer by `nowUs` and were not taken yet.
    std::string toHost(std::int64_t nowUs);
    // When the next byte reaches the computer (may be at or before `nowUs`
    // when one is already due); nothing when the line will stay quiet.
    std::optional<std::int64_t> nextToHostUs(std::int64_t nowUs);

    // The computer's rate as last seen (0 before it sent anything).
    int hostBaud() const { return hostBaud_; }
    void setHostBaud(int baud) { hostBaud_ = baud; }

    // Every line the computer sent, in order.
    const std::vector<HeardLine>& commands() const { return lines_; }
    // Drops the lines recorded so far (a long-running server keeps no history).
    void forgetCommands() { lines_.clear(); }
    // The line being sent without a carriage return so far, if any.
    const std::string& pendingLine() const { return pending_; }

    // The adapter between the computer and the line vanishes at `atUs` (a
    // USB adapter pulled out): from then on nothing passes either way. The
    // driver closes the computer's port at that time (metersim closes its
    // pseudo-terminal; the fake-port bridge pulls the fake port out).
    void setAdapterGoneAtUs(std::int64_t atUs) { adapterGoneUs_ = atUs; }
    std::optional<std::int64_t> adapterGoneAtUs() const {
        return adapterGoneUs_ >= 0 ? std::optional<std::int64_t>(adapterGoneUs_) : std::nullopt;
    }
    bool adapterGone(std::int64_t nowUs) const {
        return adapterGoneUs_ >= 0 && nowUs >= adapterGoneUs_;
    }

  private:
    struct HostByte {
        std::int64_t atUs;
        char byte;
        int baud;
    };
    // Lets everything happen up to `uptoUs`, in time order.
    void runUntil(std::int64_t uptoUs);
    void record(char byte, std::int64_t atUs);
    char garble(char byte);

    BusMode mode_;
    std::vector<std::unique_ptr<Meter>> meters_;
    std::deque<HostByte> fromHost_;
    std::deque<TimedByte> echo_;
    std::int64_t hostFreeUs_ = 0;
    int hostBaud_ = 0;
    std::vector<HeardLine> lines_;
    std::string pending_;
    std::int64_t pendingLastUs_ = 0;
    std::uint32_t noise_ = 12345;
    std::int64_t adapterGoneUs_ = -1;
};

} // namespace sim
