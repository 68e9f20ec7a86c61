// The plant's way to the broker, on a fake client: what waits while
// the broker is away, what is dropped from a full queue and how that is
// told, and what is sent again once the connection is back.

#include "plant/ReadingPublisher.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using plant::ReadingPublisher;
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
    plant::EventLog log{err, "meterctl watch"};
    ReadingPublisher p{client, "plant", 3, log};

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
    ReadingPublisher big{client, "plant", 100, log};
    client.connected = true;
    big.connected();
    for (int i = 0; i < 50; ++i)
        big.reading("plant/m/reading", std::to_string(i));
    EXPECT_EQ(big.sendSome(), ReadingPublisher::kWindow);
    big.delivered(client.handed.front().first);
    EXPECT_EQ(big.sendSome(), 1u);
}

} // namespace
