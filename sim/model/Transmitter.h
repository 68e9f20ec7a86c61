#pragma once

// The meter's transmitter: what it sends goes out byte after byte at its
// rate, each transmission after the one before has ended.

#include "LineTiming.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace sim {

class Transmitter {
  public:
    // Puts `bytes` on the line at `baud`, starting at `firstStartUs` or when
    // the transmitter is free, whichever is later. With `pieceChars` > 0 they
    // go in pieces of that many bytes with `gapUs` of silence after each.
    void send(const std::string& bytes, std::int64_t firstStartUs, int baud,
              std::size_t pieceChars = 0, std::int64_t gapUs = 0);
    // When the last byte sent so far has gone out.
    std::int64_t freeAtUs() const { return freeUs_; }

    std::optional<std::int64_t> nextUs() const { return queue_.nextUs(); }
    std::deque<TimedByte> takeUpTo(std::int64_t uptoUs) { return queue_.takeUpTo(uptoUs); }

  private:
    ByteQueue queue_;
    std::int64_t freeUs_ = 0;
};

} // namespace sim
