#include "platform/MqttClient.h"

#include <mosquitto.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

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
        mosquitto_threaded_set(m_, true); // publish() comes from other threads
        // Not there yet is no fault: the loop below keeps trying.
        const int rc = mosquitto_connect_async(m_, settings_.host.c_str(), settings_.port,
                                               settings_.keepAliveSeconds);
        if (rc != MOSQ_ERR_SUCCESS) tell(rc);
        running_ = true;
        thread_ = std::thread([this] { loop(); });
    }

    int publish(const MqttMessage& msg) override {
        int mid = 0;
        const int rc = mosquitto_publish(m_, &mid, msg.topic.c_str(), int(msg.payload.size()),
                                         msg.payload.data(), msg.qos, msg.retain);
        return rc == MOSQ_ERR_SUCCESS ? (mid > 0 ? mid : 1) : 0;
    }

    void stop() override {
        if (!running_) return;
        stopping_ = true; // the client's thread ends once the disconnect is out
        mosquitto_disconnect(m_);
        thread_.join();
        running_ = false;
    }

  private:
    // The client's thread: the traffic while connected and, after a
    // connection that ended or an attempt that failed, the next attempt
    // after a pause that doubles up to the longest. (The library's own loop
    // would end for good, without a word, at a failed TLS handshake.)
    void loop() {
        int failures = 0;
        int endTurns = 0;
        for (;;) {
            const int rc = mosquitto_loop(m_, 250, 1);
            if (stopping_) {
                // A clean end: the broker has the disconnect (no will), or
                // the connection is gone; a second at most.
                if (rc != MOSQ_ERR_SUCCESS || ++endTurns > 4) break;
                continue;
            }
            if (rc == MOSQ_ERR_SUCCESS) {
                if (connected_) failures = 0;
                continue;
            }
            connected_ = false;
            if (rc != MOSQ_ERR_NO_CONN) tell(rc);
            const int pause = std::min(settings_.longestPauseSeconds,
                                       settings_.firstPauseSeconds << std::min(failures++, 16));
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(pause);
            while (!stopping_ && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (stopping_) break;
            if (const int again = mosquitto_reconnect_async(m_); again != MOSQ_ERR_SUCCESS)
                tell(again);
        }
    }
    void tell(int rc) {
        if (events_.lost) events_.lost(why(rc), untrusted(rc));
    }
    // A TLS connection that cannot be made is a broker whose certificate is
    // not trusted (or no TLS behind the port): trying again cannot mend it,
    // so it is told as a refusal.
    bool untrusted(int rc) const { return settings_.tls && rc == MOSQ_ERR_TLS; }
    std::string why(int rc) const {
        if (rc == MOSQ_ERR_ERRNO) return std::string("cannot reach ") + settings_.host;
        if (rc == MOSQ_ERR_CONN_LOST) return "the connection was lost";
        if (untrusted(rc))
            return "the TLS handshake with " + settings_.host +
                   " failed: its certificate is not signed by " +
                   (settings_.caFile.empty() ? "a CA the system trusts"
                                             : "the CA in " + settings_.caFile) +
                   " or not made out to " + settings_.host + ", or the port speaks no TLS";
        return mosquitto_strerror(rc);
    }
    void onConnect(int rc) {
        if (rc == 0) {
            connected_ = true;
            if (events_.connected) events_.connected();
        } else if (events_.lost) {
            events_.lost(mosquitto_connack_string(rc), true);
        }
    }
    void onDisconnect(int rc) {
        if (rc != 0) tell(rc);
    }

    MqttSettings settings_;
    mosquitto* m_ = nullptr;
    Events events_;
    bool running_ = false;
    std::atomic<bool> stopping_{false};
    bool connected_ = false; // the client's thread alone
    std::thread thread_;
};

} // namespace

MqttClientMade makeMqttClient(const MqttSettings& settings) {
    auto client = std::make_unique<MosquittoClient>(settings);
    if (std::string error = client->make(); !error.empty()) return {nullptr, error};
    return {std::move(client), {}};
}

} // namespace platform
