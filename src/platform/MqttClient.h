#pragma once

// A connection to an MQTT broker, as the rest of the program sees one: it
// connects in the background, comes back by itself after the broker went
// away (waiting longer after each failed attempt), and hands over messages
// only while it is connected. The broker's client library lives behind
// this interface alone; tests put a fake in its place.

#include <functional>
#include <memory>
#include <string>

namespace platform {

struct MqttMessage {
    std::string topic;
    std::string payload;
    int qos = 1;
    bool retain = false;
};

struct MqttSettings {
    std::string host;
    int port = 1883;
    bool tls = false;
    std::string caFile; // TLS: empty trusts the system's certificates
    std::string user;   // empty: none
    std::string password;
    std::string clientId;
    MqttMessage will; // what the broker publishes when the connection dies
    int keepAliveSeconds = 30;
    // QoS 1 messages on their way at once (sent, the broker's answer
    // awaited); the client holds back the rest until answers come.
    int inFlightMost = 20;
    // Pauses between attempts to connect: the first, doubled up to the longest.
    int firstPauseSeconds = 1;
    int longestPauseSeconds = 30;
};

class MqttClient {
  public:
    // Called from the client's own thread.
    struct Events {
        std::function<void()> connected;
        // The connection ended, or an attempt failed; `refused`: the broker
        // answered and refused us (credentials, client id).
        std::function<void(const std::string& why, bool refused)> lost;
        // The broker has taken message `id` (QoS 1).
        std::function<void(int id)> delivered;
    };

    virtual ~MqttClient() = default;
    // Starts connecting; keeps the connection until stop().
    virtual void start(Events events) = 0;
    // Hands `m` over: its id (above 0), or 0 when it was not taken (not
    // connected). Any thread.
    virtual int publish(const MqttMessage& m) = 0;
    // Disconnects cleanly (the will is not published) and ends the
    // client's thread.
    virtual void stop() = 0;
};

struct MqttClientMade {
    std::unique_ptr<MqttClient> client; // null when the settings cannot be used
    std::string errorText;              // why not (a CA file that cannot be read)
};

MqttClientMade makeMqttClient(const MqttSettings& settings);

} // namespace platform
