/*
 * Schedules readings: start sets the first time, sent and skipUntil move it forward, and stop
 * leaves it where it was.
 */
#include "ContinuousOutput.h"

namespace sim {

void ContinuousOutput::start(std::int64_t firstUs) {
    if (on_) return;
    on_ = true;
    nextUs_ = firstUs;
}

void ContinuousOutput::sent(std::int64_t startUs, std::int64_t lineUs) {
    nextUs_ = startUs + std::max(periodUs_, lineUs);
}

void ContinuousOutput::skipUntil(std::int64_t uptoUs) {
    if (!on_ || nextUs_ > uptoUs) return;
    // Period 100 ms, next 50 ms, up to 320 ms: next becomes 350 ms.
    nextUs_ += ((uptoUs - nextUs_) / periodUs_ + 1) * periodUs_;
}

} // namespace sim
