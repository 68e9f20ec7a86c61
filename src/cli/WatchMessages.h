#pragma once

// What meterctl watch says, and where: the broker's address as the
// operator writes it, the topics of a meter, the JSON of its identity and
// of each reading, and the log (one line an event on standard error, from
// any thread).

#include "cli/Output.h"
#include "platform/Clock.h"

#include <mutex>
#include <optional>
#include <ostream>
#include <string>

namespace plant {
struct InventoryMeter;
}

namespace cli {

// mqtt://HOST[:PORT]/PREFIX or mqtts://HOST[:PORT]/PREFIX.
struct MqttTarget {
    bool tls = false;
    std::string host;
    int port = 1883;
    std::string prefix = "meters"; // topic levels, without a '/' at either end
};

// Reads the URL; nullopt with `why` set when it is not one. The prefix may
// hold several levels (plant/hall-2) but no wildcard and no empty level.
std::optional<MqttTarget> parseMqttUrl(const std::string& url, std::string& why);

// PREFIX/NAME/WHAT ("status", "identity", "reading").
std::string meterTopic(const std::string& prefix, const std::string& name, const char* what);

// {"family":"DPM","version":"40","address":1,"port":"rfc2217://..."}
std::string identityPayload(const MeterIdentity& id);

// {"time":"...","reading":"+00024.7","value":24.7} with "unit" when the
// meter has one, the value times its scale when it has one, null when the
// reading holds none.
std::string readingPayload(const platform::LocalTime& when, const std::string& reading,
                           const plant::InventoryMeter& meter);

// "meterctl watch: TEXT", one whole line at a time from any thread.
class WatchLog {
  public:
    explicit WatchLog(std::ostream& err) : err_(err) {}
    void say(const std::string& text);

  private:
    std::mutex mutex_;
    std::ostream& err_;
};

} // namespace cli
