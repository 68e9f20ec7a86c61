// The settings line: any first line of the file reads as a family digit, a
// baud index 0-6 and a port, usable only with a port and a baud digit; and
// the line written after a success carries the values back and keeps every
// character after the fields.

#include "FuzzCheck.h"
#include "link/SettingsLine.h"

#include <cstdint>
#include <string>

using namespace meterlink;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::string line(reinterpret_cast<const char*>(data + 3), size - 3);
    const SettingsLineValues v = parseSettingsLine(line);
    FUZZ_CHECK(v.meterType >= 0 && v.meterType <= 9);
    FUZZ_CHECK(v.baudIdx >= 0 && v.baudIdx <= 6);
    FUZZ_CHECK(v.comPort >= 0 && v.comPort <= 99);
    if (v.usable)
        FUZZ_CHECK(v.comPort != 0 && line.size() >= 3 && line[1] >= '0' && line[1] <= '6');

    const std::int16_t family = data[0] % 12;
    const std::int16_t baud = data[1] % 7;
    const std::int16_t port = 1 + data[2] % 99;
    const std::string written = updatedSettingsLine(line, family, baud, port);
    FUZZ_CHECK(written.size() == std::max<std::size_t>(line.size(), 4));
    if (line.size() > 4) FUZZ_CHECK(written.substr(4) == line.substr(4));
    const SettingsLineValues back = parseSettingsLine(written);
    FUZZ_CHECK(back.usable);
    FUZZ_CHECK(back.meterType == (family <= 9 ? family : 0));
    FUZZ_CHECK(back.baudIdx == baud && back.comPort == port);
    return 0;
}
