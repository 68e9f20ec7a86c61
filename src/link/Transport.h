#pragma once

// Moving one command line and its reply over the link: the one way to the
// wire. Every line goes out through send()/ask() or, for lines that are not
// built from a command (the console's typed line, the wake-up line),
// sendLine() and awaitReply(). They fill link.SendStr, link.RcvStr and
// link.CommFail, which the rest of the program reads.

#include "session/Session.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace meterlink {

// The one way to ask the meter: sends "*" + MeterAddr + `command`, reads the
// reply into link.RcvStr and returns true when it came (!link.CommFail).
bool ask(session::Session& s, const std::string& command);
// Sends "*" + MeterAddr + `command` and reads no reply (resets, writes,
// starting and stopping the continuous output).
void send(session::Session& s, const std::string& command);
// Remembers "*" + MeterAddr + `command` as the link's pending undo (it is
// not sent now) until undone() is called: if the link is closed first
// (Exit, Quit, the main menu closed, a signal), CloseLink sends it before
// closing, even while the program ends.
void armUndo(session::Session& s, const std::string& command);
void undone(session::Session& s);
// Sends the pending undo now, whether or not the program is ending; RTS is
// held for its line time on a half-duplex bus. Nothing when none is pending
// or the port is gone.
void sendPendingUndo(session::Session& s);

// The line ask()/send() put on the wire for `command` (without its carriage
// return), for windows that show it.
std::string commandLine(const session::Session& s, const std::string& command);

// The same to an explicit address character (the memory-image file
// commands always go to address "1").
bool askAt(session::Session& s, const std::string& address, const std::string& command);
void sendAt(session::Session& s, const std::string& address, const std::string& command);

// Puts `line` on the wire as it stands: no asterisk or address is added.
// The normal form adds the carriage return and, on a half-duplex bus, turns
// the line around; the raw form (link.RawSend) expands the apostrophe
// escapes and adds nothing.
void sendLine(session::Session& s, const std::string& line);
// The receive-only step: collects the reply to the line last sent into
// link.RcvStr and returns true when it came (!link.CommFail). It fails on
// silence for the reply time-out (link.ReplyTimeoutUs, two seconds), a line
// without its carriage return (except old firmware), our own line heard
// back, more than a reply can hold, or the reply not over within
// replyLimitUs() of the start.
bool awaitReply(session::Session& s);

// True once the program is ending: waits return at once, receives fail and
// nothing more is sent. Loops that wait on the link test it as well.
bool linkEnding(const session::Session& s);
// Marks the program as ending and ends the wait in progress, so whatever
// exchange is under way unwinds at once.
void endLink(session::Session& s);
// Time `chars` characters take on the line at the port's rate (10 bits
// each), rounded up; from CharTime when the port cannot tell its rate.
std::int64_t lineTimeUs(const session::Session& s, std::size_t chars);
// The most a receive may take from its start: the two-second wait for the
// first character, one more for the rest, and the line time of the longest
// reply.
std::int64_t replyLimitUs(const session::Session& s);
// Returns when at least `ms` milliseconds have passed; the windows stay live.
void WaitMs(session::Session& s, std::int32_t ms);
// Returns when `seconds` have passed (on the monotonic clock, so a wait
// across midnight lasts its length too).
void WaitSeconds(session::Session& s, float seconds);
// The line is gone for good: the port was lost or the program is ending.
bool lineGone(const session::Session& s);
// The pause between the steps of a reading: waits `seconds` with the
// windows live, and returns false at once when the line goes (see
// lineGone). Bytes arriving meanwhile are dropped, as the next command
// would drop them.
bool pauseOnLine(session::Session& s, double seconds);

// The raw form's escapes: an apostrophe and the two characters after it
// become the byte their leading hexadecimal digits give (none: 0). The
// search starts over after each replacement, so an escape that produces an
// apostrophe starts another one.
std::string expandEscapes(std::string text);

// Old firmware may end a reply without its carriage return.
bool acceptsPartialReply(session::Family family, std::int16_t meterVersion);

// Marks the link busy while one exchange (with its pauses) is in progress,
// so a second command started from the window meanwhile can be refused.
class LinkBusy {
  public:
    explicit LinkBusy(session::Session& s) : s_(s) { ++s_.link.busy; }
    ~LinkBusy() { --s_.link.busy; }
    LinkBusy(const LinkBusy&) = delete;
    LinkBusy& operator=(const LinkBusy&) = delete;

  private:
    session::Session& s_;
};

inline bool linkIsBusy(const session::Session& s) {
    return s.link.busy > 0;
}

} // namespace meterlink
