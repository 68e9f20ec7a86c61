#include "plant/ReadingPublisher.h"

#include <chrono>

namespace plant {

ReadingPublisher::ReadingPublisher(platform::MqttClient& client, std::string prefix,
                                   std::size_t capacity, EventLog& log)
    : client_(client), droppedTopic_(prefix + "/watch/dropped"), capacity_(capacity), log_(log) {}

void ReadingPublisher::reading(std::string topic, std::string payload) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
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
    }
    changed_.notify_all();
}

void ReadingPublisher::retained(const std::string& topic, std::string payload) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        states_[topic] = std::move(payload);
        statesDue_.insert(topic);
    }
    changed_.notify_all();
}

void ReadingPublisher::connected() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        connected_ = true;
        everConnected_ = true;
        for (const auto& [topic, payload] : states_)
            statesDue_.insert(topic);
        std::map<std::uint64_t, platform::MqttMessage> again;
        for (auto& [id, f] : inFlight_)
            if (!f.message.retain) again.emplace(f.order, std::move(f.message));
        inFlight_.clear();
        earlyAcks_.clear();
        for (auto it = again.rbegin(); it != again.rend(); ++it)
            readings_.push_front(std::move(it->second));
        if (awayTold_)
            log_.say("broker back; " + std::to_string(readings_.size()) + " readings queued, " +
                     std::to_string(dropped_) + " dropped in all");
        awayTold_ = false;
        droppingTold_ = false;
    }
    changed_.notify_all();
}

void ReadingPublisher::lost(const std::string& why, bool refused) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        connected_ = false;
        if (refused && !everConnected_) {
            refused_ = true;
            refusal_ = why;
        }
        if (!awayTold_)
            log_.say("broker away (" + why + "); " + std::to_string(readings_.size()) +
                     " readings queued");
        awayTold_ = true;
    }
    changed_.notify_all();
}

void ReadingPublisher::delivered(int id) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (inFlight_.erase(id) == 0) earlyAcks_.insert(id);
    }
    changed_.notify_all();
}

std::size_t ReadingPublisher::readingsInFlight() const {
    std::size_t n = 0;
    for (const auto& [id, f] : inFlight_)
        n += f.message.retain ? 0 : 1;
    return n;
}

bool ReadingPublisher::mayGo() const {
    if (!connected_) return false;
    if (!statesDue_.empty()) return true;
    return !readings_.empty() && readingsInFlight() < kWindow;
}

std::size_t ReadingPublisher::sendSome() {
    std::size_t sent = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    while (mayGo()) {
        platform::MqttMessage m;
        if (!statesDue_.empty()) {
            const std::string topic = *statesDue_.begin();
            statesDue_.erase(statesDue_.begin());
            m = {topic, states_[topic], 1, true};
        } else {
            m = std::move(readings_.front());
            readings_.pop_front();
        }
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
        if (earlyAcks_.erase(id) == 0) inFlight_[id] = {order, std::move(m)};
        ++sent;
    }
    return sent;
}

void ReadingPublisher::run() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || mayGo(); });
            if (stopping_) return;
        }
        sendSome();
    }
}

void ReadingPublisher::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
}

bool ReadingPublisher::nothingLeft() const {
    return statesDue_.empty() && readings_.empty() && inFlight_.empty();
}

bool ReadingPublisher::drain(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] {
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
