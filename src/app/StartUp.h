#pragma once

// The first things the program does. The values every window shares (rates,
// line terminator, colours, flags that start at zero) are the Session's own
// defaults, so a fresh Session is already the state the run starts from.

#include "session/Session.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace app {

// Makes `folder` (the one holding the program file) current and remembers it
// in the session. Returns false when it cannot be made current; the program
// then goes on in whatever folder it was started from.
bool makeAppFolderCurrent(session::Session& s, const QString& folder);

// The file named by the start-up option "--traffic-log FILE" (or
// "--traffic-log=FILE") among the program's arguments, the program's own
// name first; none when it is not given. Every line on the line is logged
// there from the start of the run, for faults that must be caught in the
// field.
std::optional<std::string> trafficLogOption(const QStringList& arguments);

} // namespace app
