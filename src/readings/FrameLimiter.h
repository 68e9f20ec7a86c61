#pragma once

// Shows a window's changes at most once a frame. The meter may send 200
// readings a second; nobody reads a reading that stands for 5 ms, and
// repainting each one costs more than everything else together. A change
// when the window has been quiet for a frame is shown at once; changes that
// follow within the frame are shown together with the first change after
// its end, the newest last.

#include "session/Session.h"

#include <algorithm>
#include <cstdint>
#include <functional>

namespace readings {

class FrameLimiter {
  public:
    static constexpr int kFrameMs = 40;
    // How long past the frame's end a change waits for the next one to
    // show it: while readings stream, one comes within a few milliseconds
    // and shows the frame, so the timer below never has to wake the program.
    static constexpr int kGraceMs = 10;

    FrameLimiter(session::Session& s, std::function<void()> show) : s_(s), show_(std::move(show)) {}
    ~FrameLimiter() { cancel(); }
    FrameLimiter(const FrameLimiter&) = delete;
    FrameLimiter& operator=(const FrameLimiter&) = delete;

    // Something changed: shown now when a frame has gone by since the last
    // showing, else once it has (at the latest a little after its end).
    void request() {
        const std::int64_t now = s_.clock.nowUs();
        if (!shownOnce_ || now - shownUs_ >= kFrameMs * 1000LL) {
            showNow(now);
            return;
        }
        dirty_ = true;
        if (!timer_) {
            const std::int64_t dueUs = shownUs_ + (kFrameMs + kGraceMs) * 1000LL;
            const int ms = static_cast<int>(std::max<std::int64_t>(1, (dueUs - now + 999) / 1000));
            timer_ = s_.pump.schedule(ms, [this] {
                timer_ = 0;
                if (dirty_) showNow(s_.clock.nowUs());
            });
        }
    }
    // Shows what is waiting now (before the window is printed or left).
    void flush() {
        if (!dirty_) return;
        showNow(s_.clock.nowUs());
    }
    void cancel() {
        if (timer_) s_.pump.cancel(timer_);
        timer_ = 0;
        dirty_ = false;
    }

  private:
    void showNow(std::int64_t now) {
        if (timer_) s_.pump.cancel(timer_);
        timer_ = 0;
        dirty_ = false;
        shownOnce_ = true;
        shownUs_ = now;
        show_();
    }

    session::Session& s_;
    std::function<void()> show_;
    int timer_ = 0;
    bool dirty_ = false;
    bool shownOnce_ = false;
    std::int64_t shownUs_ = 0;
};

} // namespace readings
