#pragma once

// The first things the program does. The values every window shares (rates,
// line terminator, colours, flags that start at zero) are the Session's own
// defaults, so a fresh Session is already the state the run starts from.

#include "session/Session.h"

#include <QString>

// Makes `folder` (the one holding the program file) current and remembers it
// in the session. Returns false when it cannot be made current; the program
// then goes on in whatever folder it was started from.
bool makeAppFolderCurrent(Session& s, const QString& folder);
