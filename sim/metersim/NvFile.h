#pragma once

// A simulated meter's non-volatile memory kept in a text file between runs:
// 256 words of four hex digits, 16 a line; lines starting with "#" are
// comments.

#include "MeterMemory.h"

#include <istream>
#include <string>

namespace sim {

// Reads the words from `in`. False with `why` set when the text is not
// exactly 256 words of four hex digits.
bool parseNvText(std::istream& in, NvMemory& words, std::string& why);
// The text writeNvFile stores.
std::string formatNvText(const NvMemory& words);

enum class NvFileRead { Loaded, Missing, Unusable };
// Loads `path` into `words` (left alone unless Loaded); `why` says what is
// wrong with an unusable file.
NvFileRead readNvFile(const std::string& path, NvMemory& words, std::string& why);
// Writes `words` to `path` through a temporary file beside it, so a crash
// never leaves half a memory. False with `why` set when it cannot.
bool writeNvFile(const std::string& path, const NvMemory& words, std::string& why);

} // namespace sim
