#pragma once

// Bytes on the line with the moments they arrive.

#include <cstdint>
#include <deque>
#include <optional>

namespace sim {

// One byte on the line; atUs is when its stop bit ends (it has arrived).
struct TimedByte {
    std::int64_t atUs;
    char byte;
    int baud;
};

// Microseconds from a start until byte `index` (0-based) has fully arrived:
// each byte (start, 8 data, stop) takes ten bit times.
inline std::int64_t byteOffsetUs(std::int64_t index, int baud) {
    if (baud <= 0) baud = 9600;
    return (index + 1) * 10'000'000 / baud;
}

// Bytes waiting to reach the other end, in the order they were put there.
class ByteQueue {
  public:
    void push(const TimedByte& b) { bytes_.push_back(b); }
    bool empty() const { return bytes_.empty(); }
    const TimedByte& back() const { return bytes_.back(); }
    // When the first byte waiting arrives (possibly already due).
    std::optional<std::int64_t> nextUs() const {
        if (bytes_.empty()) return std::nullopt;
        return bytes_.front().atUs;
    }
    // The bytes from the front that have arrived by `uptoUs`.
    std::deque<TimedByte> takeUpTo(std::int64_t uptoUs) {
        std::deque<TimedByte> due;
        while (!bytes_.empty() && bytes_.front().atUs <= uptoUs) {
            due.push_back(bytes_.front());
            bytes_.pop_front();
        }
        return due;
    }

  private:
    std::deque<TimedByte> bytes_;
};

} // namespace sim
