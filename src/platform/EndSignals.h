#pragma once

// SIGTERM and SIGINT (a shutdown, Ctrl-C in the terminal that started the
// program) end the run the way Exit does, from the event loop, instead of
// killing the process with the meter half written or still streaming.

#include <functional>
#include <memory>

namespace platform {

class EndSignals {
  public:
    // `onSignal` runs on the event loop once for every signal that came.
    explicit EndSignals(std::function<void()> onSignal);
    ~EndSignals(); // the signals' default actions come back
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    struct Pipe;

  private:
    std::unique_ptr<Pipe> pipe_;
};

// SIGHUP (logrotate has moved the files away) as EndSignals hands the end
// signals on: `onSignal` runs on the event loop once for every one.
class HangUpSignal {
  public:
    explicit HangUpSignal(std::function<void()> onSignal);
    ~HangUpSignal(); // the signal's default action comes back
    HangUpSignal(const HangUpSignal&) = delete;
    HangUpSignal& operator=(const HangUpSignal&) = delete;

  private:
    std::unique_ptr<EndSignals::Pipe> pipe_;
};

} // namespace platform
