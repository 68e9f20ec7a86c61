#pragma once

// A thread of its own in which the event pump, the serial port and timers
// work as they do in the main thread. A plain std::thread has no event
// dispatcher until its first wait: a port opened or a call scheduled before
// that would never be heard of. A session, its port, clock and pump belong
// to the thread that made them.

#include <functional>
#include <memory>

class QThread;

namespace platform {

class EventThread {
  public:
    // Starts `body` in the new thread at once.
    explicit EventThread(std::function<void()> body);
    ~EventThread(); // waits for `body` to return
    EventThread(const EventThread&) = delete;
    EventThread& operator=(const EventThread&) = delete;

    void wait();

  private:
    std::unique_ptr<QThread> thread_;
};

} // namespace platform
