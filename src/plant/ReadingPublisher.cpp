/*
 * Readings wait in a bounded deque and retained states in a topic map with a due set, all under
 * one mutex; handOver() gives them to the client and is entered from run() or straight from
 * reading(). While publish() runs unlocked, handing_ keeps other threads out; delivered() retires
 * inFlight_ ids, connected() re-queues unacknowledged readings, and sendable_ and settled_ wake
 * the sender and drain().
 */
#include "plant/ReadingPublisher.h"

#include <chrono>
#include <limits>

namespace plant {

ReadingPublisher::ReadingPublisher(platform::MqttClient& client, std::string prefix,
                                   std::size_t capacity, EventLog& log)
    : client_(client), droppedTopic_(prefix + "/watch/dropped"), capacity_(capacity), log_(log) {}

void ReadingPublisher::reading(std::string topic, std::string payload) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Full queue: the oldest reading goes, the new count becomes a retained state so it is itself
    // never dropped, and the log hears of it once until the next connection.
    if (readings_.size() >= capacity_) {
        readings_.pop_front();
        ++dropped_;
        states_[droppedTopic_] = std::to_string(dropped_);
        statesDue_.insert(droppedTopic_);
        if (!droppingTold_)
            log_.say("queue full (" + std::to_string(capacity_) +
                     " readings): the oldest are dropped");
        droppingTold_ = true;
    }
    readings_.push_back({std::move(topic), std::move(payload), 1, false});
    // With readings ahead of it, whatever holds them back (the window, the
    // connection, another thread handing over) wakes the sender when it
    // lets them go; a reading alone goes now.
    if (readings_.size() == 1 && running_)
        handOver(lock, 1);
    else if (readings_.size() == 1 && !handing_ && mayGo())
        sendable_.notify_one();
}

void ReadingPublisher::retained(const std::string& topic, std::string payload) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        states_[topic] = std::move(payload);
        statesDue_.insert(topic);
    }
    sendable_.notify_one();
}

void ReadingPublisher::connected() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        connected_ = true;
        everConnected_ = true;
        for (const auto& [topic, payload] : states_)
            statesDue_.insert(topic);
        // Ordered by handover: readings handed over as 5, 7, 9 are pushed to the front as 9, 7, 5,
        // so the queue starts 5, 7, 9 again. Retained ones are dropped since every state was just
        // marked due.
        std::map<std::uint64_t, platform::MqttMessage> again;
        for (auto& [id, f] : inFlight_)
            if (!f.message.retain) again.emplace(f.order, std::move(f.message));
        inFlight_.clear();
        readingsInFlight_ = 0;
        earlyAcks_.clear();
        for (auto it = again.rbegin(); it != again.rend(); ++it)
            readings_.push_front(std::move(it->second));
        if (awayTold_)
            log_.say("broker back; " + std::to_string(readings_.size()) + " readings queued, " +
                     std::to_string(dropped_) + " dropped in all");
        awayTold_ = false;
        droppingTold_ = false;
    }
    sendable_.notify_one();
}

void ReadingPublisher::lost(const std::string& why, bool refused) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        connected_ = false;
        // Only a refusal before any connection was made counts as refusedAtStart().
        if (refused && !everConnected_) {
            refused_ = true;
            refusal_ = why;
        }
        if (!awayTold_)
            log_.say("broker away (" + why + "); " + std::to_string(readings_.size()) +
                     " readings queued");
        awayTold_ = true;
    }
    // Wakes drain(), whose wait also ends when the connection is down.
    settled_.notify_all();
}

void ReadingPublisher::delivered(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = inFlight_.find(id);
    // The broker's ack can come before handOver() has re-taken the lock and filed the id; it is
    // remembered so handOver() does not file it.
    if (it == inFlight_.end()) {
        earlyAcks_.insert(id);
        return;
    }
    const bool reading = !it->second.message.retain;
    inFlight_.erase(it);
    // Post-decrement compares the old count: at 200 in flight the sender had stopped, and this ack
    // down to 199 is what lets it go on.
    if (reading && readingsInFlight_-- == kWindow && !handing_ && mayGo())
        sendable_.notify_one(); // the window was full: the sender waits for this
    if (nothingLeft()) settled_.notify_all();
}

bool ReadingPublisher::mayGo() const {
    if (!connected_) return false;
    // Due states ignore the window; readings wait while kWindow of them are unacknowledged.
    if (!statesDue_.empty()) return true;
    return !readings_.empty() && readingsInFlight_ < kWindow;
}

std::size_t ReadingPublisher::sendSome() {
    std::unique_lock<std::mutex> lock(mutex_);
    return handOver(lock, std::numeric_limits<std::size_t>::max());
}

std::size_t ReadingPublisher::handOver(std::unique_lock<std::mutex>& lock, std::size_t most) {
    // Another thread is mid-handover with the lock released; it checks mayGo() again when done, so
    // nothing is stranded.
    if (handing_) return 0;
    handing_ = true;
    std::size_t sent = 0;
    while (sent < most && mayGo()) {
        platform::MqttMessage m;
        if (!statesDue_.empty()) {
            const std::string topic = *statesDue_.begin();
            statesDue_.erase(statesDue_.begin());
            m = {topic, states_[topic], 1, true};
        } else {
            m = std::move(readings_.front());
            readings_.pop_front();
        }
        // Taken under the lock, so the order numbers follow the order of handover even though
        // publish() runs unlocked.
        const std::uint64_t order = handedOver_++;
        lock.unlock();
        const int id = client_.publish(m);
        lock.lock();
        if (id == 0) {
            // Not taken (the connection just went): it waits for the next.
            if (m.retain)
                statesDue_.insert(m.topic);
            else
                readings_.push_front(std::move(m));
            connected_ = false;
            break;
        }
        // An early ack means the broker already has it: nothing to track.
        if (earlyAcks_.erase(id) == 0) {
            if (!m.retain) ++readingsInFlight_;
            inFlight_[id] = {order, std::move(m)};
        }
        ++sent;
    }
    handing_ = false;
    if (mayGo()) sendable_.notify_one(); // what came meanwhile, or beyond `most`
    if (nothingLeft() || !connected_) settled_.notify_all();
    return sent;
}

void ReadingPublisher::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    running_ = true;
    for (;;) {
        sendable_.wait(lock, [this] { return stopping_ || (mayGo() && !handing_); });
        if (stopping_) break;
        handOver(lock, std::numeric_limits<std::size_t>::max());
    }
    running_ = false;
}

void ReadingPublisher::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    sendable_.notify_all();
    settled_.notify_all();
}

bool ReadingPublisher::nothingLeft() const {
    // A message taken off the queue and not yet in inFlight_ is in a
    // thread's hand (being given to the client): not settled yet.
    return !handing_ && statesDue_.empty() && readings_.empty() && inFlight_.empty();
}

bool ReadingPublisher::drain(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return settled_.wait_for(lock, std::chrono::milliseconds(ms), [this] {
        // Ends on everything delivered or on a lost connection; only the first counts as success,
        // and a timeout also gives false.
        return nothingLeft() || !connected_;
    }) && nothingLeft();
}

std::uint64_t ReadingPublisher::dropped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dropped_;
}

std::size_t ReadingPublisher::queued() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return readings_.size();
}

bool ReadingPublisher::refusedAtStart() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return refused_;
}

std::string ReadingPublisher::refusal() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return refusal_;
}

} // namespace plant
