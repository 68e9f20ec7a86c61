// metersim's command parser: every line it hands on runs from the last "*"
// before a carriage return up to that carriage return, holds no other "*"
// and no carriage return, and is never longer than the longest command; a
// byte is raw only outside a line.

#include "CommandFramer.h"
#include "FuzzCheck.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sim::CommandFramer framer;
    // The line the framer should be building: empty while outside a line.
    bool inLine = false;
    std::string line;
    for (std::size_t i = 0; i < size; ++i) {
        const char b = static_cast<char>(data[i]);
        // A byte 0xFF now and then stands for a byte heard at another rate.
        if (data[i] == 0xFF && i % 2 == 0) {
            framer.reset();
            inLine = false;
            line.clear();
            continue;
        }
        const auto heard = framer.feed(b);
        if (b == '*') {
            FUZZ_CHECK(heard == sim::CommandFramer::Heard::Nothing);
            inLine = true;
            line = "*";
        } else if (!inLine) {
            FUZZ_CHECK(heard == sim::CommandFramer::Heard::Raw);
        } else if (b == '\r') {
            FUZZ_CHECK(heard == sim::CommandFramer::Heard::Line);
            const std::string got = framer.takeLine();
            FUZZ_CHECK(got == line);
            FUZZ_CHECK(got.size() <= 512 && got[0] == '*');
            FUZZ_CHECK(got.find('*', 1) == std::string::npos);
            FUZZ_CHECK(got.find('\r') == std::string::npos);
            FUZZ_CHECK(framer.takeLine().empty());
            inLine = false;
            line.clear();
        } else {
            FUZZ_CHECK(heard == sim::CommandFramer::Heard::Nothing);
            line += b;
            if (line.size() > 512) { // too long: dropped, outside a line again
                inLine = false;
                line.clear();
            }
        }
    }
    return 0;
}
