#include "CommandFramer.h"

#include <utility>

namespace sim {

namespace {
// No command is this long: a line that grows past it is dropped.
constexpr std::size_t kLongestLine = 512;
} // namespace

CommandFramer::Heard CommandFramer::feed(char byte) {
    if (byte == '*') {
        active_ = true;
        line_.assign(1, '*'); // (assigning "*" trips a false -Wrestrict of g++ 12 at -O2)
        return Heard::Nothing;
    }
    if (!active_) return Heard::Raw;
    if (byte == '\r') {
        active_ = false;
        done_ = std::move(line_);
        line_.clear();
        return Heard::Line;
    }
    line_ += byte;
    if (line_.size() > kLongestLine) reset();
    return Heard::Nothing;
}

std::string CommandFramer::takeLine() {
    return std::exchange(done_, std::string());
}

void CommandFramer::reset() {
    active_ = false;
    line_.clear();
}

} // namespace sim
