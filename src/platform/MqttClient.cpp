#include "platform/MqttClient.h"

#include <mosquitto.h>

#include <mutex>

namespace platform {

namespace {

class MosquittoClient : public MqttClient {
  public:
    explicit MosquittoClient(const MqttSettings& settings) : settings_(settings) {}
    ~MosquittoClient() override {
        stop();
        if (m_) mosquitto_destroy(m_);
    }

    std::string make() {
        static std::once_flag once;
        std::call_once(once, [] { mosquitto_lib_init(); });
        m_ = mosquitto_new(settings_.clientId.c_str(), true, this);
        if (!m_) return "the MQTT client could not be made";
        mosquitto_int_option(m_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        mosquitto_int_option(m_, MOSQ_OPT_SEND_MAXIMUM, settings_.inFlightMost);
        if (!settings_.user.empty() &&
            mosquitto_username_pw_set(m_, settings_.user.c_str(), settings_.password.c_str()) !=
                MOSQ_ERR_SUCCESS)
            return "the MQTT user name cannot be used";
        const MqttMessage& w = settings_.will;
        if (!w.topic.empty() &&
            mosquitto_will_set(m_, w.topic.c_str(), int(w.payload.size()), w.payload.data(), w.qos,
                               w.retain) != MOSQ_ERR_SUCCESS)
            return "the last will cannot be set";
        if (settings_.tls) {
            const char* caFile = settings_.caFile.empty() ? nullptr : settings_.caFile.c_str();
            const char* caPath = caFile ? nullptr : "/etc/ssl/certs";
            const int rc = mosquitto_tls_set(m_, caFile, caPath, nullptr, nullptr, nullptr);
            if (rc != MOSQ_ERR_SUCCESS)
                return "TLS cannot be set up (" + std::string(mosquitto_strerror(rc)) + ")";
        }
        mosquitto_reconnect_delay_set(m_, unsigned(settings_.firstPauseSeconds),
                                      unsigned(settings_.longestPauseSeconds), true);
        mosquitto_connect_callback_set(m_, [](mosquitto*, void* self, int rc) {
            static_cast<MosquittoClient*>(self)->onConnect(rc);
        });
        mosquitto_disconnect_callback_set(m_, [](mosquitto*, void* self, int rc) {
            static_cast<MosquittoClient*>(self)->onDisconnect(rc);
        });
        mosquitto_publish_callback_set(m_, [](mosquitto*, void* self, int mid) {
            auto* me = static_cast<MosquittoClient*>(self);
            if (me->events_.delivered) me->events_.delivered(mid);
        });
        return {};
    }

    void start(Events events) override {
        events_ = std::move(events);
        // Not there yet is no fault: the loop below keeps trying.
        const int rc = mosquitto_connect_async(m_, settings_.host.c_str(), settings_.port,
                                               settings_.keepAliveSeconds);
        if (rc != MOSQ_ERR_SUCCESS && events_.lost) events_.lost(why(rc), false);
        running_ = mosquitto_loop_start(m_) == MOSQ_ERR_SUCCESS;
    }

    int publish(const MqttMessage& msg) override {
        int mid = 0;
        const int rc = mosquitto_publish(m_, &mid, msg.topic.c_str(), int(msg.payload.size()),
                                         msg.payload.data(), msg.qos, msg.retain);
        return rc == MOSQ_ERR_SUCCESS ? (mid > 0 ? mid : 1) : 0;
    }

    void stop() override {
        if (!running_) return;
        running_ = false;
        mosquitto_disconnect(m_);
        mosquitto_loop_stop(m_, false);
    }

  private:
    std::string why(int rc) const {
        if (rc == MOSQ_ERR_ERRNO) return std::string("cannot reach ") + settings_.host;
        return mosquitto_strerror(rc);
    }
    void onConnect(int rc) {
        if (rc == 0) {
            if (events_.connected) events_.connected();
        } else if (events_.lost) {
            events_.lost(mosquitto_connack_string(rc), true);
        }
    }
    void onDisconnect(int rc) {
        if (rc != 0 && events_.lost)
            events_.lost(rc == MOSQ_ERR_CONN_LOST ? "the connection was lost" : why(rc), false);
    }

    MqttSettings settings_;
    mosquitto* m_ = nullptr;
    Events events_;
    bool running_ = false;
};

} // namespace

MqttClientMade makeMqttClient(const MqttSettings& settings) {
    auto client = std::make_unique<MosquittoClient>(settings);
    if (std::string error = client->make(); !error.empty()) return {nullptr, error};
    return {std::move(client), {}};
}

} // namespace platform
