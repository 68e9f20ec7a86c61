/*
 * Reads the meter's end-character setup for the capturing subcommands and strips the start
 * characters from a reading before it is recorded.
 */
#include "cli/StreamStart.h"

#include "link/Protocol.h"
#include "link/Transport.h"

namespace cli {

bool readEndCharacters(session::Session& s) {
    meterlink::LinkBusy busy(s);
    // LinkBusy is held for the exchange; a reply that is missing or not hex leaves SetupImage
    // untouched.
    if (!meterlink::ask(s, "X26D") || !meterlink::isHex(s.link.RcvStr)) return false;
    // The reply is placed after 120 '0' characters in SetupImage.
    s.memory.SetupImage = std::string(120, '0') + s.link.RcvStr;
    return true;
}

std::string recordedReading(const session::Session& s, const std::string& reading) {
    std::string text = reading;
    const std::string& start = s.readings.RdgSep2;
    // Every leading copy of the first character of RdgSep2 is removed, not just one.
    if (!start.empty() && start[0] != '\0')
        while (!text.empty() && text.front() == start[0])
            text.erase(0, 1);
    return text;
}

} // namespace cli
