#pragma once

// The one way the plant's messages reach the broker. The port readers
// hand over readings and states from their threads and never wait: readings
// wait in a bounded queue (the oldest dropped first when it is full, the
// count dropped published retained on PREFIX/watch/dropped and logged),
// while the latest state of each retained topic (a meter's status and
// identity) is kept apart and never dropped, and sent again whenever the
// connection is made (the broker may have restarted without them). One
// thread, run(), hands the messages to the client while it is connected,
// a few at a time; a reading handed over when the connection went is sent
// again once it is back. While that thread runs, a reading with nothing
// ahead of it goes to the client straight from the reader's thread: a
// stream of readings then costs no wake-up of the sending thread each.
// One thread at a time hands over, so the broker gets them in order.

#include "plant/EventLog.h"
#include "platform/MqttClient.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace plant {

class ReadingPublisher {
  public:
    ReadingPublisher(platform::MqttClient& client, std::string prefix, std::size_t capacity,
                     EventLog& log);

    // From any thread.
    void reading(std::string topic, std::string payload);
    void retained(const std::string& topic, std::string payload);

    // The client's events (MqttClient::Events).
    void connected();
    void lost(const std::string& why, bool refused);
    void delivered(int id);

    // Hands over what may go now; the number handed over.
    std::size_t sendSome();
    // The thread: sends whenever something may go, until stop().
    void run();
    void stop();
    // Waits until nothing is left to send and the broker has all of it, or
    // for `ms` at most (real time: the end of the run); true when all went.
    bool drain(int ms);

    std::uint64_t dropped() const;
    std::size_t queued() const;
    // The broker refused the connection before it was ever made (why()).
    bool refusedAtStart() const;
    std::string refusal() const;

    // Readings handed over and not yet taken by the broker, at most: enough
    // for sixteen streaming meters (3400 readings a second) on a broker that
    // takes tens of milliseconds to answer; what a lost connection may send
    // twice.
    static constexpr std::size_t kWindow = 200;

  private:
    bool mayGo() const; // under mutex_
    bool nothingLeft() const;
    // Hands over up to `most` messages unless another thread is handing
    // over (it looks again when done); the number handed over.
    std::size_t handOver(std::unique_lock<std::mutex>& lock, std::size_t most);

    platform::MqttClient& client_;
    const std::string droppedTopic_;
    const std::size_t capacity_;
    EventLog& log_;

    mutable std::mutex mutex_;
    std::condition_variable sendable_; // run(): something may go
    std::condition_variable settled_;  // drain(): all taken, or the connection went
    std::deque<platform::MqttMessage> readings_;
    std::map<std::string, std::string> states_; // retained topic -> latest payload
    std::set<std::string> statesDue_;           // sent since it changed or since connecting: no
    // Handed to the client, not yet taken by the broker. A connection made
    // again puts the readings among them back in front of the queue: the
    // broker has them at least once (QoS 1), never none.
    struct InFlight {
        std::uint64_t order;
        platform::MqttMessage message;
    };
    std::map<int, InFlight> inFlight_; // by the client's id
    std::set<int> earlyAcks_;          // taken before publish() had returned its id
    std::uint64_t handedOver_ = 0;
    std::size_t readingsInFlight_ = 0; // of inFlight_, the ones not retained
    bool handing_ = false;             // a thread is handing over
    bool running_ = false;             // run() sends
    std::uint64_t dropped_ = 0;
    bool droppingTold_ = false;
    bool connected_ = false;
    bool everConnected_ = false;
    bool awayTold_ = false;
    bool refused_ = false;
    std::string refusal_;
    bool stopping_ = false;
};

} // namespace plant
