/*
 * Parses the operator's broker address into a target, and builds the topic names and JSON payloads
 * the plant publishes. parseMqttUrl does its checks in a fixed order and stops at the first fault,
 * with a reason written into `why`. Credentials are refused first, then the scheme, the prefix,
 * the host and the port. The payload builders are independent of one another. They read only their
 * arguments: identity data from the link layer, and a reading together with the meter's scale and
 * unit from the inventory.
 */
#include "plant/BrokerMessages.h"

#include "link/Protocol.h"
#include "plant/Inventory.h"
#include "platform/Json.h"
#include "readings/ReadingFormat.h"
#include "readings/ReadingRecorder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace plant {

using platform::jsonString;

std::optional<MqttTarget> parseMqttUrl(const std::string& url, std::string& why) {
    MqttTarget t;
    // A user or password in the address is refused before any other fault
    // of it is told: the words quote the address, and they go to the log.
    const std::size_t scheme = url.find("://");
    // With no "://" the host is taken to start at 0, so even an address with a bad scheme is
    // checked for credentials before its scheme is reported.
    const std::size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    if (url.substr(hostStart, url.find('/', hostStart) - hostStart).find('@') !=
        std::string::npos) {
        why = "the broker's address holds no user or password: give them in the environment "
              "(METERCTL_MQTT_USER, METERCTL_MQTT_PASSWORD) or with --mqtt-auth";
        return std::nullopt;
    }
    std::string rest;
    if (url.rfind("mqtt://", 0) == 0) {
        rest = url.substr(7);
    } else if (url.rfind("mqtts://", 0) == 0) {
        rest = url.substr(8);
        t.tls = true;
        // The mqtts scheme changes the default port from 1883 to 8883; an explicit :PORT still
        // overrides it below.
        t.port = 8883;
    } else {
        why =
            "the broker's address is mqtt://HOST[:PORT]/PREFIX or mqtts://..., not \"" + url + "\"";
        return std::nullopt;
    }
    const std::size_t slash = rest.find('/');
    std::string hostPort = rest.substr(0, slash);
    if (slash != std::string::npos) {
        std::string prefix = rest.substr(slash + 1);
        while (!prefix.empty() && prefix.back() == '/')
            prefix.pop_back();
        if (!prefix.empty()) t.prefix = prefix;
    }
    const bool badPrefix = t.prefix.find_first_of("+#") != std::string::npos ||
                           t.prefix.front() == '/' || t.prefix.find("//") != std::string::npos ||
                           std::any_of(t.prefix.begin(), t.prefix.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    if (badPrefix) {
        why = "the topic prefix \"" + t.prefix + "\" may hold no wildcard (+ #) and no empty level";
        return std::nullopt;
    }
    // [v6]:port, host:port or host.
    std::string portText;
    // A bracketed host is an IPv6 literal: "[::1]:1884" gives host "::1" and port text "1884".
    // Anything after ']' other than ':' is refused.
    if (!hostPort.empty() && hostPort[0] == '[') {
        const std::size_t close = hostPort.find(']');
        if (close == std::string::npos) {
            why = "the broker's address \"" + url + "\" has no closing ]";
            return std::nullopt;
        }
        t.host = hostPort.substr(1, close - 1);
        if (close + 1 < hostPort.size()) {
            if (hostPort[close + 1] != ':') {
                why = "the broker's address \"" + url + "\" is not HOST[:PORT]";
                return std::nullopt;
            }
            portText = hostPort.substr(close + 2);
        }
    } else if (const std::size_t colon = hostPort.find(':'); colon != std::string::npos) {
        t.host = hostPort.substr(0, colon);
        portText = hostPort.substr(colon + 1);
    } else {
        t.host = hostPort;
    }
    if (t.host.empty()) {
        why = "the broker's address \"" + url + "\" names no host";
        return std::nullopt;
    }
    // A trailing ':' with nothing after it still enters the check. The digits test then fails, the
    // port becomes 0, and "h:" is refused.
    if (!portText.empty() || hostPort.back() == ':') {
        // At most 5 digits are accepted before atoi, so the conversion cannot overflow. "99999"
        // passes this test but fails the 65535 limit, and "123456" fails here.
        const bool digits = !portText.empty() && portText.size() <= 5 &&
                            std::all_of(portText.begin(), portText.end(),
                                        [](char c) { return c >= '0' && c <= '9'; });
        const int port = digits ? std::atoi(portText.c_str()) : 0;
        if (port < 1 || port > 65535) {
            why = "the broker's port must be a number from 1 to 65535, not \"" + portText + "\"";
            return std::nullopt;
        }
        t.port = port;
    }
    return t;
}

std::string meterTopic(const std::string& prefix, const std::string& name, const char* what) {
    // For example, ("meters", "pump-1", "reading") gives "meters/pump-1/reading".
    return prefix + "/" + name + "/" + what;
}

std::string identityPayload(const meterlink::MeterIdentity& id) {
    // The version byte is written as its two-digit hex text, the address as a bare JSON number,
    // and the family and port as JSON strings.
    return "{\"family\":" + jsonString(id.family) +
           ",\"version\":" + jsonString(meterlink::hex2(unsigned(id.version))) +
           ",\"address\":" + std::to_string(id.address) + ",\"port\":" + jsonString(id.port) + "}";
}

namespace {

// A number as JSON writes it: no more digits than a reading has.
std::string jsonNumber(double v) {
    char buf[32];
    // %.12g keeps at most 12 significant digits, which hides binary rounding from scaling. 24.7 *
    // 0.1 is stored as 2.4700000000000002 but is written as "2.47".
    std::snprintf(buf, sizeof buf, "%.12g", v);
    return buf;
}

} // namespace

std::string readingPayload(const platform::LocalTime& when, const std::string& reading,
                           const InventoryMeter& meter) {
    // The value text is pulled from the raw reading under the Plot rule; when the reading holds no
    // value, "value" stays JSON null.
    const std::optional<std::string> digits =
        readings::readingValueText(reading, readings::ValueRule::Plot);
    std::string value = "null";
    if (digits)
        value = meter.scale ? jsonNumber(std::strtod(digits->c_str(), nullptr) * *meter.scale)
                            : *digits;
    std::string json = "{\"time\":" + jsonString(readings::isoLocalTime(when)) +
                       ",\"reading\":" + jsonString(reading) + ",\"value\":" + value;
    // The "unit" key is added only when the meter's unit is non-empty.
    if (!meter.unit.empty()) json += ",\"unit\":" + jsonString(meter.unit, true);
    return json + "}";
}

} // namespace plant
