#pragma once

// The meter's continuous output: once started, a reading every period, or
// back to back when the line is too slow for that, until it is stopped.

#include <algorithm>
#include <cstdint>

namespace sim {

class ContinuousOutput {
  public:
    explicit ContinuousOutput(int periodMs) : periodUs_(std::max(1, periodMs) * 1000LL) {}

    bool on() const { return on_; }
    // Starts the output (if it is not running) with a first reading at `firstUs`.
    void start(std::int64_t firstUs);
    void stop() { on_ = false; }
    // When the next reading starts.
    std::int64_t nextUs() const { return nextUs_; }
    // A reading went out from `startUs` and took `lineUs` on the line.
    void sent(std::int64_t startUs, std::int64_t lineUs);
    // With the transmitter silenced, readings due by `uptoUs` are skipped,
    // not sent late.
    void skipUntil(std::int64_t uptoUs);

  private:
    std::int64_t periodUs_;
    bool on_ = false;
    std::int64_t nextUs_ = 0;
};

} // namespace sim
