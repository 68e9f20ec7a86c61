/*
 * Fake time in microseconds that moves only through advanceTo(), which fires the callbacks kept in
 * a multimap keyed by due time. FakeEventPump turns the program's yields and waits into jumps of
 * this clock. A wait stops at the earliest of its deadline, the fake port's next arrival and the
 * next scheduled callback, so callbacks and data show up at their exact fake times. Timer ids come
 * from nextId_ and start at 1.
 */
#include "FakeClock.h"

#include "FakeSerialPort.h"

#include <algorithm>
#include <cmath>

double FakeClock::secondsSinceMidnight() {
    // fmod wraps past midnight: a start of 43200 s plus 50400 s elapsed gives 93600, which becomes
    // 7200.
    const double t = std::fmod(dayStart_ + nowUs_ / 1e6, 86400.0);
    // fmod keeps the sign of a negative dayStart_, so such values are lifted back into 0..86400.
    return t < 0 ? t + 86400.0 : t;
}

std::int64_t FakeClock::localMsSinceEpoch() {
    constexpr std::int64_t kDay = 20803; // 2026-12-16, days since 1970-01-01
    return kDay * 86'400'000 + std::llround(dayStart_ * 1000.0) + nowUs_ / 1000;
}

void FakeClock::advanceTo(std::int64_t us) {
    // The first timer is read again on each pass, so callbacks that a callback schedules at or
    // before `us` also run in this call.
    while (!timers_.empty() && timers_.begin()->first <= us) {
        auto it = timers_.begin();
        // A callback that is already overdue runs at the current time and never moves time
        // backward.
        if (it->first > nowUs_) nowUs_ = it->first;
        // The callback is moved out and erased before it runs, so it may schedule or cancel timers
        // without invalidating the iterator.
        auto fn = std::move(it->second.second);
        timers_.erase(it);
        fn();
    }
    if (us > nowUs_) nowUs_ = us;
}

int FakeClock::schedule(std::int64_t atUs, std::function<void()> fn) {
    const int id = nextId_++;
    timers_.emplace(atUs, std::make_pair(id, std::move(fn)));
    return id;
}

// This is a linear search because the map is keyed by time; an unknown or already-run id is
// ignored.
void FakeClock::cancel(int id) {
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second.first == id) {
            timers_.erase(it);
            return;
        }
    }
}

std::int64_t FakeClock::nextScheduledUs() const {
    return timers_.empty() ? -1 : timers_.begin()->first;
}

void FakeEventPump::yieldOnce() {
    ++yields;
    if (onYield) onYield();
    clock_.advanceTo(clock_.nowUs() + yieldStepUs_);
}

void FakeEventPump::waitUntil(std::int64_t deadlineUs, platform::SerialPort* port) {
    ++yields;
    woken_ = false;
    if (onYield) onYield();
    // Something that ran meanwhile ended the wait.
    if (woken_) return;
    // Time does not move when data already waits or the port is closed.
    if (port && (!port->isOpen() || port->bytesWaiting() > 0)) return;
    std::int64_t target = deadlineUs;
    // Only a FakeSerialPort can tell when its next bytes arrive; any other port waits out the
    // whole deadline.
    if (auto* fake = dynamic_cast<FakeSerialPort*>(port)) {
        if (auto next = fake->nextArrivalUs(); next && *next < target) target = *next;
    }
    // Stop at a scheduled callback too: it may change what the caller waits on.
    if (const auto timer = clock_.nextScheduledUs(); timer >= 0 && timer < target)
        target = std::max(timer, clock_.nowUs());
    // For example, with now and the deadline both at 5000 the clock stays put and only runs what
    // is due; with the deadline at 6000 and data due now, it moves 1 us.
    if (target <= clock_.nowUs()) {
        // Data due now but not yet visible, or a deadline already past:
        // move on by the smallest step so the caller's loop progresses.
        clock_.advanceTo(clock_.nowUs() + (deadlineUs > clock_.nowUs() ? 1 : 0));
        return;
    }
    clock_.advanceTo(target);
}

int FakeEventPump::schedule(int delayMs, std::function<void()> fn) {
    return clock_.schedule(clock_.nowUs() + std::int64_t(delayMs) * 1000,
                           [this, fn = std::move(fn)] {
                               ++timersRun;
                               fn();
                           });
}

void FakeEventPump::cancel(int id) {
    clock_.cancel(id);
}
