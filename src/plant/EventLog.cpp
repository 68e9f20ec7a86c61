/*
 * Writes each log line whole under the mutex, so concurrent lines never interleave.
 */
#include "plant/EventLog.h"

namespace plant {

void EventLog::say(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    err_ << who_ << ": " << text << std::endl;
}

} // namespace plant
