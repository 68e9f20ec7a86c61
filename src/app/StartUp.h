#pragma once

// The first things the program does: the values every window shares, and
// its own folder as the current folder.

#include "session/Session.h"

#include <QString>

// Fills the shared values the program starts from (rates, line terminator,
// colours, flags that start at zero).
void InitSharedState(Session& s);

// Makes `folder` (the one holding the program file) current and remembers it
// in the session. Returns false when it cannot be made current; the program
// then goes on in whatever folder it was started from.
bool MakeAppFolderCurrent(Session& s, const QString& folder);
