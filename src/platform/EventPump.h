#pragma once

#include <cstdint>
#include <functional>

namespace platform {

class SerialPort;

// Every wait of the program goes through here, so the windows stay live and
// tests can replace time itself.
class EventPump {
  public:
    virtual ~EventPump() = default;

    // Lets the window system handle what is pending, once.
    virtual void yieldOnce() = 0;

    // Sleeps on the event loop until the clock reaches `deadlineUs`
    // (Clock::nowUs), or earlier when `port` (may be null) has data waiting
    // or closes. Other events are handled meanwhile. May return early;
    // callers loop.
    virtual void waitUntil(std::int64_t deadlineUs, SerialPort* port) = 0;

    // Runs `fn` once, `delayMs` from now, from the event loop.
    // Returns an id for cancel().
    virtual int schedule(int delayMs, std::function<void()> fn) = 0;
    virtual void cancel(int id) = 0;

    // Ends the waits in progress now, from an event handler that ran during
    // one (their callers look again at what they wait for).
    virtual void wakeUp() {}

    // True once the application has begun to quit: the event loop will not
    // run again, so a wait cannot sleep on it and should end.
    virtual bool quitting() const { return false; }
};

} // namespace platform
