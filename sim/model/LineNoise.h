#pragma once

// Junk on the line: the bytes a garbled reply or a noisy line carries, and
// the noise fault's bursts, which are the line's own and neither wait for
// the meter's transmitter nor delay it.

#include "LineTiming.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace sim {

// Random bytes from a seed, the same every run.
class JunkBytes {
  public:
    explicit JunkBytes(std::uint32_t seed) : state_(seed * 747796405u + 2891336453u) {}
    std::uint32_t next();
    // `n` bytes, never a carriage return nor `lineEnd` (either would end a line).
    std::string bytes(std::size_t n, char lineEnd);

  private:
    std::uint32_t state_;
};

class LineNoise {
  public:
    // When the next burst is due with a burst every `everyMs`: slots stay on
    // multiples of the interval, the first one interval in. None when the
    // line is quiet (no interval or no bytes).
    std::optional<std::int64_t> nextBurstUs(int everyMs, int bytes) const;
    // Puts a burst on the line at `atUs`; the next slot is an interval later.
    void put(const std::string& bytes, std::int64_t atUs, int baud, int everyMs);
    // Noise from long ago is not made up for in one burst (an input buffer
    // holds a few seconds of it at most).
    void forgetBefore(std::int64_t uptoUs);

    std::optional<std::int64_t> nextUs() const { return queue_.nextUs(); }
    std::deque<TimedByte> takeUpTo(std::int64_t uptoUs) { return queue_.takeUpTo(uptoUs); }

  private:
    ByteQueue queue_;
    std::int64_t nextSlotUs_ = 0;
};

} // namespace sim
