#pragma once

// Shows a window's changes at most once a frame. The meter may send 200
// readings a second; nobody reads a reading that stands for 5 ms, and
// repainting each one costs more than everything else together. A change
// when the window has been quiet is shown at once; changes that follow
// within the frame are shown together at its end, the newest last.

#include "session/Session.h"

#include <functional>

namespace readings {

class FrameLimiter {
  public:
    static constexpr int kFrameMs = 40;

    FrameLimiter(Session& s, std::function<void()> show) : s_(s), show_(std::move(show)) {}
    ~FrameLimiter() { cancel(); }
    FrameLimiter(const FrameLimiter&) = delete;
    FrameLimiter& operator=(const FrameLimiter&) = delete;

    // Something changed: shown now, or at the end of the current frame.
    void request() {
        if (timer_) {
            dirty_ = true;
            return;
        }
        show_();
        arm();
    }
    // Shows what is waiting now (before the window is printed or left).
    void flush() {
        if (!dirty_) return;
        dirty_ = false;
        show_();
    }
    void cancel() {
        if (timer_) s_.pump.cancel(timer_);
        timer_ = 0;
        dirty_ = false;
    }

  private:
    void arm() {
        timer_ = s_.pump.schedule(kFrameMs, [this] {
            timer_ = 0;
            if (!dirty_) return;
            dirty_ = false;
            show_();
            arm();
        });
    }

    Session& s_;
    std::function<void()> show_;
    int timer_ = 0;
    bool dirty_ = false;
};

} // namespace readings
