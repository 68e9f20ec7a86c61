#pragma once

#include "platform/Clock.h"

#include <QElapsedTimer>

namespace platform {

class QtClock : public Clock {
  public:
    QtClock() { timer_.start(); }
    std::int64_t nowUs() override { return timer_.nsecsElapsed() / 1000; }
    double secondsSinceMidnight() override;
    std::int64_t localMsSinceEpoch() override { return localTime().ms; }
    LocalTime localTime() override;

  private:
    QElapsedTimer timer_;
    // The zone's offset from UTC in ms, as found for the UTC minute
    // `offsetMinute_`. Finding it takes the C library's zone rules; a
    // recording asks for the local time at every reading, and zones change
    // their offset only at the turn of a minute.
    std::int64_t offsetMs_ = 0;
    std::int64_t offsetMinute_ = -1;
};

} // namespace platform
