#pragma once

// What every subcommand of meterctl shares: the exit codes, the streams,
// Ctrl-C as the event loop hands it on, the context a subcommand runs in,
// and the small steps they all take (opening the link and identifying the
// meter, closing it and settling the exit code, telling how it goes).

#include "cli/Options.h"
#include "cli/Output.h"
#include "session/Session.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <ostream>
#include <string>

namespace cli {

// The exit codes.
enum Exit : int {
    kOk = 0,
    kDiffers = 1, // compare found differences; restore declined at the prompt
    kUsage = 2,
    kLinkFailed = 3,
    kCannotStart = 3, // watch: the broker refused us, a CSV folder cannot be written
    kFileFault = 4,
    kInterrupted = 130, // Ctrl-C stopped it part-way
};

class StatusOutput;

struct Streams {
    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal = false; // a progress line is shown only on a terminal
    bool inIsTerminal = false;  // restore may ask only on a terminal
    // The buffer under `err` that keeps the progress line apart from the
    // messages (none: the line is drawn on `err` as it stands).
    StatusOutput* status = nullptr;
};

// Ctrl-C, as the event loop hands it on: each press calls the handler the
// subcommand under way set (by default: end the link's exchange at once).
class Interrupts {
  public:
    void press() {
        ++presses_;
        if (handler_) handler_();
    }
    void setHandler(std::function<void()> h) { handler_ = std::move(h); }
    int presses() const { return presses_; }

  private:
    std::function<void()> handler_;
    int presses_ = 0;
};

struct Context {
    session::Session& s;
    const Options& o;
    Streams& io;
    Interrupts& interrupts;
    std::string portLost;     // set by the port's fault handler: why the device went away
    bool interrupted = false; // Ctrl-C ended the work part-way
};

// Puts the link options into the session (port, rate, address, bus,
// reply time-out, the memory-image pause). The settings file is not read.
void applyLinkOptions(session::Session& s, const Options& o);

// The port as the messages name it: its number, or the device path.
std::string portText(const Options& o);

constexpr std::int64_t kSecondUs = 1'000'000;

// "meterctl: TEXT" on standard error.
void say(Context& c, const std::string& text);

// A line on standard error that tells how work of more than a second is
// going, redrawn in place; only on a terminal, gone when the work is.
class ProgressLine {
  public:
    ProgressLine(Context& c, std::string label);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void set(const std::string& detail);

  private:
    void tick();
    void draw();

    Context& c_;
    std::string label_;
    std::string detail_;
    std::int64_t startUs_;
    int timer_ = 0;
    bool shown_ = false;
};

std::string baudText(const session::Session& s);
// "Port 2 failed at Baud = 9600, Address = 5", as the Establish window says it.
std::string failedAt(Context& c);
// Ctrl-C, unless the subcommand says otherwise: the exchange under way
// unwinds at once and the run ends.
void interruptAtOnce(Context& c);
// Opens the link and identifies the meter, as Establish does for one port
// and rate. 0, or the exit code with the reason told.
int openMeter(Context& c);
// Closes the link (sending what is owed to the meter) and settles the exit
// code: a port lost under the work is a failed link, whatever came before.
int finish(Context& c, int code);
// The meter as identification left it in the session.
MeterIdentity identityOf(Context& c);
// The memory-image commands go to address 1 whatever the meter's address,
// as the program sends them: says so when the meter found is elsewhere.
void noteImageAddress(Context& c);

// Puts the link options into the session (port, rate, address, bus,
// reply time-out, the memory-image pause). The settings file is not read.
void applyLinkOptions(session::Session& s, const Options& o);

// The port as the messages name it: its number, or the device path.
std::string portText(const Options& o);

} // namespace cli
