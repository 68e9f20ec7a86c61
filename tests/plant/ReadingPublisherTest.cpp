// The plant's way to the broker, on a fake client: what waits while
// the broker is away, what is dropped from a full queue and how that is
// told, and what is sent again once the connection is back.

#include "plant/ReadingPublisher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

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
    ReadingPublisher big{client, "plant", 2 * ReadingPublisher::kWindow, log};
    client.connected = true;
    big.connected();
    for (std::size_t i = 0; i < ReadingPublisher::kWindow + 30; ++i)
        big.reading("plant/m/reading", std::to_string(i));
    EXPECT_EQ(big.sendSome(), ReadingPublisher::kWindow);
    big.delivered(client.handed.front().first);
    EXPECT_EQ(big.sendSome(), 1u);
}

// Takes what it is handed from any thread, as the real client does, and
// remembers which thread handed it over; acknowledge() plays the broker.
struct ThreadedMqttClient : platform::MqttClient {
    std::mutex mutex;
    std::condition_variable handedMore;
    std::vector<std::pair<int, MqttMessage>> handed; // in the order taken
    std::map<int, std::thread::id> handedBy;
    std::map<int, bool> unanswered; // id -> a reading (not retained)
    std::size_t readingsOnTheirWay = 0, mostOnTheirWay = 0;
    int nextId = 1;

    void start(Events) override {}
    int publish(const MqttMessage& m) override {
        std::lock_guard<std::mutex> lock(mutex);
        const int id = nextId++;
        handed.emplace_back(id, m);
        handedBy[id] = std::this_thread::get_id();
        unanswered[id] = !m.retain;
        if (!m.retain) mostOnTheirWay = std::max(mostOnTheirWay, ++readingsOnTheirWay);
        handedMore.notify_all();
        return id;
    }
    void stop() override {}
    // Waits until `n` messages were handed over in all.
    void awaitHanded(std::size_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        handedMore.wait(lock, [&] { return handed.size() >= n; });
    }
    // The broker answers everything on its way; the number answered.
    std::size_t acknowledge(ReadingPublisher& p) {
        std::map<int, bool> answering;
        {
            std::lock_guard<std::mutex> lock(mutex);
            answering.swap(unanswered);
            for (const auto& [id, reading] : answering)
                readingsOnTheirWay -= reading ? 1 : 0;
        }
        for (const auto& [id, reading] : answering)
            p.delivered(id);
        return answering.size();
    }
};

struct SendingThread : ::testing::Test {
    ThreadedMqttClient client;
    std::ostringstream err;
    plant::EventLog log{err, "meterctl watch"};
    ReadingPublisher p{client, "plant", 100000, log};
    std::thread sending;

    // Connected, the sending thread running (it has sent the process's
    // state, so it is waiting for more).
    void SetUp() override {
        p.connected();
        p.retained("plant/watch/x/status", "online");
        sending = std::thread([this] { p.run(); });
        client.awaitHanded(1);
        client.acknowledge(p);
        // Settled: the sending thread has let go of the state, not just
        // given it to the client, so it is waiting for more.
        ASSERT_TRUE(p.drain(10000));
    }
    void TearDown() override {
        p.stop();
        sending.join();
    }
};

TEST_F(SendingThread, AReadingWithNothingAheadGoesFromTheReadersOwnThread) {
    p.reading("plant/m1/reading", "1");
    ASSERT_EQ(client.handed.size(), 2u) << "handed over before reading() returned";
    EXPECT_EQ(client.handedBy[client.handed.back().first], std::this_thread::get_id());
    client.acknowledge(p);
    EXPECT_TRUE(p.drain(0));
}

// Readers on several threads, the sending thread and the broker's answers
// all at once: each meter's readings reach the client once each and in
// order, and the window is never exceeded, however the threads meet.
TEST_F(SendingThread, ReadersOnManyThreadsKeepOrderAndTheWindow) {
    constexpr int kReaders = 4, kEach = 3000;
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r)
        readers.emplace_back([this, r] {
            for (int i = 0; i < kEach; ++i)
                p.reading("plant/m" + std::to_string(r) + "/reading", std::to_string(i));
        });
    std::atomic<bool> readersDone{false};
    std::thread broker([&] {
        while (!readersDone || !p.drain(0))
            if (client.acknowledge(p) == 0) std::this_thread::yield();
    });
    for (auto& t : readers)
        t.join();
    readersDone = true;
    broker.join();

    std::map<std::string, std::vector<int>> byTopic;
    for (const auto& [id, m] : client.handed)
        if (!m.retain) byTopic[m.topic].push_back(std::stoi(m.payload));
    ASSERT_EQ(byTopic.size(), std::size_t(kReaders));
    for (const auto& [topic, values] : byTopic) {
        ASSERT_EQ(values.size(), std::size_t(kEach)) << topic;
        for (int i = 0; i < kEach; ++i)
            ASSERT_EQ(values[std::size_t(i)], i) << topic;
    }
    EXPECT_LE(client.mostOnTheirWay, ReadingPublisher::kWindow);
    EXPECT_EQ(p.dropped(), 0u);
}

} // namespace
