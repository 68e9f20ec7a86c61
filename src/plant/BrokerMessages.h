#pragma once

// What the plant tells its MQTT broker: the broker's address as the
// operator writes it, the topics of a meter, the JSON of its identity and
// of each reading.

#include "link/MeterIdentity.h"
#include "platform/Clock.h"

#include <optional>
#include <string>

namespace plant {

struct InventoryMeter;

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
std::string identityPayload(const meterlink::MeterIdentity& id);

// {"time":"...","reading":"+00024.7","value":24.7} with "unit" when the
// meter has one, the value times its scale when it has one, null when the
// reading holds none.
std::string readingPayload(const platform::LocalTime& when, const std::string& reading,
                           const InventoryMeter& meter);

} // namespace plant
