#pragma once

// The console's procedures: a typed line, the keys of the command box,
// "&Custom Command", and the remote display modes 0-B and C. They talk to
// the meter through the link and show what comes back through a view.
// Callers hold the link busy while one runs.

#include "console/ConsoleView.h"
#include "session/Session.h"

#include <string>

namespace console {

// Enter in the command box: sends the line and shows the answer.
void runCommandLine(session::Session& s, ConsoleView& v, const std::string& typed);
// Any other key in the command box.
void commandKeyTyped(session::Session& s, ConsoleView& v);
// "&Custom Command": back to normal mode, ready to type.
void customCommand(session::Session& s, ConsoleView& v);
// "Modes &0-B": asks the meter its mode and prints what to type for it.
void remoteModes0B(session::Session& s, ConsoleView& v);
// "Mode C": shows, changes and verifies the masked display's parameters,
// then leaves the command box in raw mode (unless cancelled).
void remoteModeC(session::Session& s, ConsoleView& v);

// The address mode C reads and writes the masked display's parameters at.
inline constexpr const char* kModeCAddress = "1";

} // namespace console
