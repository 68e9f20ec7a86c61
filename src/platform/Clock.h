#pragma once

#include <cstdint>

namespace platform {

// The local date and time together with the zone's offset from UTC, read at
// one moment, for a time stamp that says which zone it was taken in.
struct LocalTime {
    std::int64_t ms = 0;            // as localMsSinceEpoch() gives it
    std::int32_t offsetSeconds = 0; // local time minus UTC
};

class Clock {
  public:
    virtual ~Clock() = default;
    // Microseconds since the program started; never goes backwards.
    virtual std::int64_t nowUs() = 0;
    std::int64_t nowMs() { return nowUs() / 1000; }
    // Seconds since local midnight, 0 up to 86400.
    virtual double secondsSinceMidnight() = 0;
    // The local date and time, as milliseconds since 1970-01-01 00:00 of
    // the local calendar (the zone's offset added), for time stamps a
    // person reads.
    virtual std::int64_t localMsSinceEpoch() = 0;
    virtual LocalTime localTime() = 0;
};

} // namespace platform
