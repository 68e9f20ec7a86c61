// meterctl watch's way to the broker, on a fake client: what waits while
// the broker is away, what is dropped from a full queue and how that is
// told, and what is sent again once the connection is back.

#include "cli/WatchPublisher.h"
#include "cli/WatchMessages.h"
#include "plant/Inventory.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using cli::WatchPublisher;
using platform::MqttMessage;

// Takes what it is handed while "connected"; the test acknowledges it.
struct FakeMqttClient : platform::MqttClient {
    bool connected = false;
    std::vector<std::pair<int, MqttMessage>> handed;
    int nextId = 1;
    void start(Events) override {}
    int publish(const MqttMessage& m) override {
        if (!connected) return 0;
        handed.emplace_back(nextId, m);
        return nextId++;
    }
    void stop() override {}
    std::vector<std::string> payloadsOn(const std::string& topic) const {
        std::vector<std::string> out;
        for (const auto& [id, m] : handed)
            if (m.topic == topic) out.push_back(m.payload);
        return out;
    }
};

struct Publisher : ::testing::Test {
    FakeMqttClient client;
    std::ostringstream err;
    cli::WatchLog log{err};
    WatchPublisher p{client, "plant", 3, log};

    void connect() {
        client.connected = true;
        p.connected();
    }
    void disconnect() {
        client.connected = false;
        p.lost("the connection was lost", false);
    }
    void ackAll() {
        for (const auto& [id, m] : client.handed)
            p.delivered(id);
    }
};

TEST_F(Publisher, AFullQueueDropsTheOldestAndPublishesTheCount) {
    for (int i = 1; i <= 5; ++i)
        p.reading("plant/m/reading", std::to_string(i));
    EXPECT_EQ(p.sendSome(), 0u) << "nothing goes while the broker is away";
    EXPECT_EQ(p.dropped(), 2u);
    EXPECT_NE(err.str().find("meterctl watch: queue full (3 readings): the oldest are dropped"),
              std::string::npos)
        << err.str();
    connect();
    p.sendSome();
    EXPECT_EQ(client.payloadsOn("plant/m/reading"), (std::vector<std::string>{"3", "4", "5"}));
    EXPECT_EQ(client.payloadsOn("plant/watch/dropped"), (std::vector<std::string>{"2"}));
    for (const auto& [id, m] : client.handed) {
        if (m.topic == "plant/watch/dropped") {
            EXPECT_TRUE(m.retain);
        }
    }
}

TEST_F(Publisher, ReadingsInFlightWhenTheConnectionWentAreSentAgain) {
    connect();
    p.reading("plant/m/reading", "1");
    p.reading("plant/m/reading", "2");
    p.sendSome();
    p.delivered(client.handed[0].first); // "1" reached the broker, "2" is in flight
    disconnect();
    p.reading("plant/m/reading", "3");
    client.handed.clear();
    connect();
    p.sendSome();
    EXPECT_EQ(client.payloadsOn("plant/m/reading"), (std::vector<std::string>{"2", "3"}));
    ackAll();
    EXPECT_TRUE(p.drain(0));
    EXPECT_NE(err.str().find("broker away (the connection was lost); 0 readings queued"),
              std::string::npos)
        << err.str();
}

TEST_F(Publisher, RetainedStatesKeepTheLatestAndGoAgainOnEveryConnection) {
    p.retained("plant/m/status", "reconnecting");
    p.retained("plant/m/status", "online");
    connect();
    p.sendSome();
    EXPECT_EQ(client.payloadsOn("plant/m/status"), (std::vector<std::string>{"online"}));
    ackAll();
    disconnect();
    client.handed.clear();
    connect(); // the broker may have come back without its retained messages
    p.sendSome();
    EXPECT_EQ(client.payloadsOn("plant/m/status"), (std::vector<std::string>{"online"}));
}

TEST_F(Publisher, NoMoreThanAWindowOfReadingsIsInFlight) {
    WatchPublisher big{client, "plant", 100, log};
    client.connected = true;
    big.connected();
    for (int i = 0; i < 50; ++i)
        big.reading("plant/m/reading", std::to_string(i));
    EXPECT_EQ(big.sendSome(), WatchPublisher::kWindow);
    big.delivered(client.handed.front().first);
    EXPECT_EQ(big.sendSome(), 1u);
}

TEST(WatchMessages, BrokerAddresses) {
    struct Case {
        const char* url;
        const char* host; // null: refused with `words`
        int port;
        bool tls;
        const char* prefixOrWords;
    };
    const std::vector<Case> cases = {
        {"mqtt://broker", "broker", 1883, false, "meters"},
        {"mqtt://broker:1884/plant/hall-2/", "broker", 1884, false, "plant/hall-2"},
        {"mqtts://[::1]/p", "::1", 8883, true, "p"},
        {"http://broker/p", nullptr, 0, false,
         "the broker's address is mqtt://HOST[:PORT]/PREFIX or mqtts://..., not "
         "\"http://broker/p\""},
        {"mqtt://broker:0/p", nullptr, 0, false,
         "the broker's port must be a number from 1 to 65535, not \"0\""},
        {"mqtt://broker/p/#", nullptr, 0, false,
         "the topic prefix \"p/#\" may hold no wildcard (+ #) and no empty level"},
        {"mqtt://u:secret@broker/p", nullptr, 0, false,
         "the broker's address holds no user or password: give them in the environment "
         "(METERCTL_MQTT_USER, METERCTL_MQTT_PASSWORD) or with --mqtt-auth"},
        {"mqtt:///p", nullptr, 0, false, "the broker's address \"mqtt:///p\" names no host"},
    };
    for (const Case& c : cases) {
        std::string why;
        const auto t = cli::parseMqttUrl(c.url, why);
        if (!c.host) {
            EXPECT_FALSE(t) << c.url;
            EXPECT_EQ(why, c.prefixOrWords);
            continue;
        }
        ASSERT_TRUE(t) << c.url << ": " << why;
        EXPECT_EQ(t->host, c.host);
        EXPECT_EQ(t->port, c.port);
        EXPECT_EQ(t->tls, c.tls);
        EXPECT_EQ(t->prefix, c.prefixOrWords);
    }
}

TEST(WatchMessages, ReadingPayloads) {
    const platform::LocalTime when{1'797'534'326'502, 3600};
    plant::InventoryMeter plain, scaled;
    scaled.scale = 0.1;
    scaled.unit = "kg \"net\"";
    EXPECT_EQ(cli::readingPayload(when, "+00024.7", plain),
              R"({"time":"2026-12-17T19:05:26.502+01:00","reading":"+00024.7","value":24.7})");
    EXPECT_EQ(cli::readingPayload(when, "+00024.7", scaled),
              R"({"time":"2026-12-17T19:05:26.502+01:00","reading":"+00024.7","value":2.47,)"
              R"("unit":"kg \"net\""})");
    EXPECT_EQ(cli::readingPayload(when, "*", plain),
              R"({"time":"2026-12-17T19:05:26.502+01:00","reading":"*","value":null})");
}

} // namespace
