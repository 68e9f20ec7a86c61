#pragma once

#include "platform/Clock.h"

#include <QElapsedTimer>

namespace platform {

class QtClock : public Clock {
  public:
    QtClock() { timer_.start(); }
    std::int64_t nowUs() override { return timer_.nsecsElapsed() / 1000; }
    double secondsSinceMidnight() override;
    std::int64_t localMsSinceEpoch() override;

  private:
    QElapsedTimer timer_;
};

} // namespace platform
