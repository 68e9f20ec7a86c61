#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace meterlink {
class TrafficSink;
} // namespace meterlink

namespace session {

// One exchange on the link: what goes out, what came back.
struct LinkState {
    std::string SendStr; // command without its carriage return
    std::string RcvStr;  // last reply without its carriage return
    std::string TermChar = "\r";
    bool CommFail = false;     // the last receive failed
    bool RawSend = false;      // send with apostrophe escapes, no carriage return
    std::int16_t CharTime = 1; // milliseconds per character at the current rate
    bool HalfDuplex = false;
    // How long a receive waits for the first character of a reply, and for
    // the next piece of one under way: two seconds in the program; shorter
    // where many addresses are asked in turn and most stay silent.
    std::int64_t ReplyTimeoutUs = 2'000'000;
    int busy = 0; // >0 while an exchange or its pauses are in progress
    // The program is ending: every wait returns at once, every receive
    // fails and nothing more is sent, so any exchange in progress unwinds.
    bool ending = false;
    // A write that puts back what an earlier write of ours changed in the
    // meter, while that change is in force (Get Setup's configuration
    // probe). Closing the link sends it first, even while the program ends,
    // so a meter never keeps a half-done change.
    std::string pendingUndo;
    // Who listens to the traffic on the line (the traffic view, the log
    // file); null when nobody does. See link/TrafficTap.h.
    meterlink::TrafficSink* traffic = nullptr;
    // Someone brings the link back by itself when its port is lost (an open
    // reading window, unless the operator turned that off): true while so,
    // and the loss is theirs to tell, not the lost-port box's.
    std::function<bool()> resumesAfterLoss;
};

} // namespace session
