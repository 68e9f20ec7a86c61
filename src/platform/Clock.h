#pragma once

#include <cstdint>

namespace platform {

class Clock {
  public:
    virtual ~Clock() = default;
    // Microseconds since the program started; never goes backwards.
    virtual std::int64_t nowUs() = 0;
    std::int64_t nowMs() { return nowUs() / 1000; }
    // Seconds since local midnight, 0 up to 86400.
    virtual double secondsSinceMidnight() = 0;
};

} // namespace platform
