#pragma once

// The subcommands of meterctl. Each one takes the Session (whose port,
// clock, event pump and dialogs the caller chose), the options and the
// streams, runs the program's own routines (identification, the memory
// reader and plans, Meter to File and File to Meter, the recorder, the
// acquisition engine, the console's command line) and returns the exit code.

#include "cli/Options.h"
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
    Session& s;
    const Options& o;
    Streams& io;
    Interrupts& interrupts;
    std::string portLost;     // set by the port's fault handler: why the device went away
    bool interrupted = false; // Ctrl-C ended the work part-way
};

// Puts the link options into the session (port, rate, address, bus,
// reply time-out, the memory-image pause). The settings file is not read.
void applyLinkOptions(Session& s, const Options& o);

// The port as the messages name it: its number, or the device path.
std::string portText(const Options& o);

int runPorts(Context& c);
int runIdentify(Context& c);
int runSurvey(Context& c);
int runBackup(Context& c);
int runRestore(Context& c);
int runCompare(Context& c);
int runTables(Context& c);
int runCapture(Context& c);
int runSend(Context& c);

// The subcommand the options name.
int runSubcommand(Context& c);

} // namespace cli
