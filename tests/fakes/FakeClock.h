#pragma once

#include "platform/Clock.h"
#include "platform/EventPump.h"

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

// Time that moves only when the code under test waits or yields.
class FakeClock : public platform::Clock {
  public:
    std::int64_t nowUs() override { return nowUs_; }
    double secondsSinceMidnight() override;
    // 2026-12-16 (local), at the time of day setTimeOfDay() chose.
    std::int64_t localMsSinceEpoch() override;
    // The local time above, in a zone one hour ahead of UTC unless
    // setUtcOffsetSeconds() chose another.
    platform::LocalTime localTime() override { return {localMsSinceEpoch(), utcOffsetSeconds_}; }
    void setUtcOffsetSeconds(std::int32_t seconds) { utcOffsetSeconds_ = seconds; }

    // Where in the day the fake run starts (seconds since midnight).
    void setTimeOfDay(double seconds) { dayStart_ = seconds - nowUs_ / 1e6; }

    // Moves time forward, running scheduled callbacks whose time has come,
    // in order.
    void advanceTo(std::int64_t us);
    void advanceMs(std::int64_t ms) { advanceTo(nowUs_ + ms * 1000); }

    int schedule(std::int64_t atUs, std::function<void()> fn);
    void cancel(int id);
    // The time of the next scheduled callback, or -1.
    std::int64_t nextScheduledUs() const;

  private:
    std::int64_t nowUs_ = 0;
    double dayStart_ = 12 * 3600.0;
    std::int32_t utcOffsetSeconds_ = 3600;
    int nextId_ = 1;
    std::multimap<std::int64_t, std::pair<int, std::function<void()>>> timers_;
};

class FakeSerialPort;

// Waits cost nothing: a wait jumps the clock to its deadline, or to the
// moment the fake port next delivers data, whichever comes first.
class FakeEventPump : public platform::EventPump {
  public:
    explicit FakeEventPump(FakeClock& clock) : clock_(clock) {}

    void yieldOnce() override;
    void waitUntil(std::int64_t deadlineUs, platform::SerialPort* port) override;
    int schedule(int delayMs, std::function<void()> fn) override;
    void cancel(int id) override;
    void wakeUp() override { woken_ = true; }

    // How far one yield moves the clock (default 1 ms).
    void setYieldStepUs(std::int64_t us) { yieldStepUs_ = us; }
    // Run on every yield and wait, e.g. to let a window test process Qt events.
    std::function<void()> onYield;
    int yields = 0;
    // Scheduled calls that ran: each would have woken the program.
    int timersRun = 0;

  private:
    FakeClock& clock_;
    std::int64_t yieldStepUs_ = 1000;
    bool woken_ = false;
};
