#pragma once

// What a subcommand that reads the meter's continuous output needs before
// and while it does (capture, watch): the meter's end characters, and each
// reading as the program's recording keeps it.

#include "session/Session.h"

#include <string>

namespace cli {

// The end characters are chosen by two words of the meter's setup,
// location 6D (VERSION, and MTYPE, whose bit 5 asks for custom end
// characters) and 6C (TSTOP, TSTART), so only these are read, into their
// places of the setup image. Nothing is written into the meter. False when
// the meter gave no answer (SendStr holds what was asked).
bool readEndCharacters(session::Session& s);

// The reading without its start characters, as the recording writes it.
std::string recordedReading(const session::Session& s, const std::string& reading);

} // namespace cli
