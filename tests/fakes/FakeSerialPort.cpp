/*
 * A serial port on fake time. collect() moves due script entries and peer bytes into input_
 * whenever the program reads or asks what is waiting. While data-ready handlers are subscribed,
 * armArrival() keeps one clock callback at the next arrival, so advancing time raises
 * notifications, held back by the threshold. Each write works out when the line frees from the
 * baud rate at 10 bits a byte. open() and close() discard buffered input, and pullOut() closes the
 * port as removed.
 */
#include "FakeSerialPort.h"

#include "FakeClock.h"

#include <algorithm>

void FakeSerialPort::deliverAt(std::int64_t atUs, const std::string& bytes) {
    // upper_bound keeps deliveries for the same time in the order they were added.
    auto it = std::upper_bound(script_.begin(), script_.end(), atUs,
                               [](std::int64_t t, const auto& e) { return t < e.first; });
    script_.insert(it, {atUs, bytes});
    // The timer is set again because the new entry may come before the armed one.
    armArrival();
}

FakeSerialPort::~FakeSerialPort() {
    // Pending callbacks capture this, so they are cancelled before the port goes away.
    if (arrivalTimer_) clock_.cancel(arrivalTimer_);
    if (heldTimer_) clock_.cancel(heldTimer_);
}

void FakeSerialPort::setDataReadyThreshold(int bytes) {
    // For example, 0 becomes 1 and 300 becomes 255.
    threshold_ = std::clamp(bytes, 1, 255);
    if (heldTimer_ || !open_) return;
    collect();
    if (input_.empty() || static_cast<int>(input_.size()) < threshold_) return;
    // Bytes held back until now are reported from the event loop, as the
    // port's notification would be.
    heldTimer_ = clock_.schedule(clock_.nowUs(), [this] {
        heldTimer_ = 0;
        if (open_ && !input_.empty() && static_cast<int>(input_.size()) >= threshold_) {
            ++notifications;
            notifyDataReady();
        }
    });
}

void FakeSerialPort::armArrival(std::int64_t notBeforeUs) {
    // At most one arrival timer is armed at a time.
    if (arrivalTimer_) clock_.cancel(arrivalTimer_);
    arrivalTimer_ = 0;
    // With no handlers no timer is armed; dataReadySubscribed() arms it later.
    if (!hasDataReadyHandlers()) return;
    if (const auto next = nextArrivalUs())
        arrivalTimer_ = clock_.schedule(std::max(*next, notBeforeUs), [this] {
            arrivalTimer_ = 0;
            onArrival();
        });
}

void FakeSerialPort::onArrival() {
    const size_t before = input_.size();
    collect();
    if (input_.size() > before) {
        // Bytes below the threshold stay in input_ unreported until more arrive.
        if (static_cast<int>(input_.size()) >= threshold_) {
            ++notifications;
            notifyDataReady();
        }
        armArrival();
    } else {
        // A peer may report an arrival at the current time yet deliver nothing; rearming at that
        // same time would make advanceTo() spin forever, so the next look is 1 us later.
        armArrival(clock_.nowUs() + 1); // nothing came after all: look again later
    }
}

void FakeSerialPort::pullOut() {
    if (!open_) return;
    open_ = false;
    input_.clear();
    error_ = "The device was removed.";
    // The notification ignores the threshold, and the fault is reported after it.
    notifyDataReady();
    reportFault(error_);
}

std::string FakeSerialPort::written() const {
    std::string all;
    for (const auto& w : writes)
        all += w.bytes;
    return all;
}

std::optional<std::int64_t> FakeSerialPort::nextArrivalUs() {
    const std::int64_t now = clock_.nowUs();
    std::optional<std::int64_t> next;
    // A scripted time already in the past counts as now.
    if (!script_.empty()) next = std::max(script_.front().first, now);
    if (peer_) {
        if (auto p = peer_->nextToHostUs(now); p && (!next || *p < *next)) next = std::max(*p, now);
    }
    return next;
}

void FakeSerialPort::collect() {
    const std::int64_t now = clock_.nowUs();
    std::string arrived;
    while (!script_.empty() && script_.front().first <= now) {
        arrived += script_.front().second;
        script_.pop_front();
    }
    if (peer_) arrived += peer_->toHost(now);
    // Script entries are consumed even when closed, so bytes sent to a closed port never show up
    // later.
    if (open_) input_ += arrived; // bytes reaching a closed port are lost
}

bool FakeSerialPort::open(int portNumber, const std::string& settings) {
    // A failed open leaves the port closed and empty.
    open_ = false;
    input_.clear();
    if (failAllOpens ||
        std::find(missingPorts.begin(), missingPorts.end(), portNumber) != missingPorts.end()) {
        error_ = "Port " + std::to_string(portNumber) + " cannot be opened.";
        return false;
    }
    // Collecting while open_ is still false discards everything that came before.
    collect(); // what was on the line before the open is not heard
    opens.emplace_back(portNumber, settings);
    lineFreeUs_ = 0;
    threshold_ = 1;
    port_ = portNumber;
    baud_ = platform::baudFromSettings(settings);
    open_ = true;
    error_.clear();
    return true;
}

void FakeSerialPort::close() {
    open_ = false;
    lineFreeUs_ = 0; // what was still queued is lost
    input_.clear();
}

void FakeSerialPort::setRts(bool on) {
    if (on != rts_) rtsChanges.push_back({clock_.nowUs(), on});
    rts_ = on;
}

void FakeSerialPort::write(const std::string& bytes) {
    if (!open_) return;
    const std::int64_t now = clock_.nowUs();
    if (baud_ > 0) {
        // A write starts after the output latency, or after the previous write has left the line,
        // whichever is later.
        const std::int64_t start = std::max(now + outputLatencyUs, lineFreeUs_);
        const auto n = static_cast<std::int64_t>(bytes.size());
        // This is the ceiling of n*10 bits in microseconds; for example, 3 bytes at 9600 take 3125
        // us.
        lineFreeUs_ = start + (n * 10'000'000 + baud_ - 1) / baud_;
    }
    writes.push_back({now, bytes, rts_});
    // The peer is given the write time, not the time the bytes leave the line.
    if (peer_) peer_->fromHost(bytes, clock_.nowUs(), baud_, rts_);
    // The timer is set again because the write may make the peer reply.
    armArrival();
}

int FakeSerialPort::bytesToWrite() {
    const std::int64_t now = clock_.nowUs();
    if (!open_ || baud_ <= 0 || now >= lineFreeUs_) return 0;
    // Characters whose last bit is still to come.
    return static_cast<int>(((lineFreeUs_ - now) * baud_ + 9'999'999) / 10'000'000);
}

std::string FakeSerialPort::readAll() {
    collect();
    std::string out;
    // The swap hands over the buffer and leaves input_ empty.
    out.swap(input_);
    return out;
}

int FakeSerialPort::bytesWaiting() {
    collect();
    return static_cast<int>(input_.size());
}
