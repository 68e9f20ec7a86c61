#pragma once

// Reads a terminal's input on a thread of its own and keeps it in the
// pieces it came in. While readings stream, the program's own thread then
// wakes once for several pieces instead of once a piece: an adapter that
// hands its bytes over every few milliseconds would otherwise wake the
// whole event loop (and everything it watches) that often.
//
// Only the gatherer reads the descriptor while it runs; the program still
// writes to it as ever.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

class PieceGatherer {
  public:
    // `wake` runs on the gatherer's thread: when a piece has come, the
    // last wake has been answered (woken()) and no hold is on; and once
    // when the device fails (hung up, read error), after which nothing
    // more is read.
    PieceGatherer(int fd, std::function<void()> wake);
    ~PieceGatherer();
    PieceGatherer(const PieceGatherer&) = delete;
    PieceGatherer& operator=(const PieceGatherer&) = delete;

    // Starts the thread; false when the system would not give one.
    bool start();
    // Stops and joins the thread; what was gathered stays to be taken.
    void stop();

    // The program has been woken: the next piece (or hold's end) may wake
    // it again.
    void woken();
    // Every piece gathered so far, oldest first.
    std::vector<std::string> take();
    std::size_t waiting() const;
    // No wake for `ms` from now. The program watches the time itself and
    // calls holdEnded() then.
    void hold(int ms);
    // The hold is over: true when pieces wait and no wake is out, so the
    // program should take them now (as if woken).
    bool holdEnded();
    bool failed() const { return failed_.load(); }

  private:
    using Clock = std::chrono::steady_clock;
    void run();
    // Under the lock: whether a wake is due now.
    bool wakeDueLocked(Clock::time_point now);

    int fd_;
    int stopFd_ = -1; // an eventfd: written to end the thread's poll
    std::function<void()> wake_;
    std::thread thread_;
    mutable std::mutex m_;
    std::vector<std::string> pieces_;
    std::size_t bytes_ = 0;
    bool wakeOut_ = false; // a wake has been sent and not answered
    Clock::time_point holdUntil_{};
    std::atomic<bool> failed_{false};
    std::atomic<bool> stopping_{false};
};

} // namespace platform
