#pragma once

// Texts in JSON, as meterctl's records and the plant's broker messages write
// them. Texts from the meter are bytes: each byte goes out as the Latin-1
// character of that code.

#include <string>

namespace platform {

// Bytes as a JSON string (each byte a Latin-1 character); `utf8`: the text
// is UTF-8 (an inventory's), its characters passed on as they are.
std::string jsonString(const std::string& bytes, bool utf8 = false);

} // namespace platform
