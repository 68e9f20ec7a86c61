#pragma once

// The plant's log: one line an event ("meterctl watch: TEXT"), each line
// written whole, from any of the port threads and the broker's.

#include <mutex>
#include <ostream>
#include <string>
#include <utility>

namespace plant {

class EventLog {
  public:
    // `who` begins every line ("meterctl watch").
    EventLog(std::ostream& err, std::string who) : err_(err), who_(std::move(who)) {}
    void say(const std::string& text);

  private:
    std::mutex mutex_;
    std::ostream& err_;
    const std::string who_;
};

} // namespace plant
