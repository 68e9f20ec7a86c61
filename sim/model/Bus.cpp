/*
 * Simulates the line over time. fromHost spaces the computer's bytes at its baud rate behind
 * anything still being sent, records them as command lines, and queues them for the meters, plus
 * as echo on a half-duplex bus. runUntil hands the host bytes to every meter in time order and
 * lets the meter whose output is due earliest start it in between. toHost and nextToHostUs both
 * run it first, then collect or look ahead at bytes due to the computer. Once the adapter-gone
 * time is reached, nothing passes.
 */
#include "Bus.h"

#include <algorithm>
#include <limits>

namespace sim {

namespace {
// Stands for an empty queue, so min comparisons never choose it.
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
// A pause this long ends a line sent without a carriage return.
constexpr std::int64_t kLinePauseUs = 50'000;
} // namespace

Meter& Bus::addMeter(const MeterConfig& cfg) {
    meters_.push_back(std::make_unique<Meter>(cfg));
    return *meters_.back();
}

void Bus::record(char byte, std::int64_t atUs) {
    // A pause of 50 ms or more since the previous byte closes the unterminated line first, stamped
    // with the time of its last byte.
    if (!pending_.empty() && atUs - pendingLastUs_ >= kLinePauseUs) {
        lines_.push_back({pendingLastUs_, pending_, false});
        pending_.clear();
    }
    pendingLastUs_ = atUs;
    if (byte == '\r') {
        lines_.push_back({atUs, pending_, true});
        pending_.clear();
        return;
    }
    pending_ += byte;
}

void Bus::fromHost(const std::string& bytes, std::int64_t atUs, int baud) {
    if (adapterGone(atUs)) return;
    hostBaud_ = baud;
    // Bytes queue behind earlier ones: "AB" sent at 0 µs at 9600 baud arrives at 1041 and 2083 µs,
    // so a write made at 1000 µs starts after 2083.
    const std::int64_t start = std::max(atUs, hostFreeUs_);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const std::int64_t t = start + byteOffsetUs(static_cast<std::int64_t>(i), baud);
        fromHost_.push_back({t, bytes[i], baud});
        if (mode_ == BusMode::Rs485Half) echo_.push_back({t, bytes[i], baud});
        record(bytes[i], t);
        hostFreeUs_ = t;
    }
}

void Bus::runUntil(std::int64_t uptoUs) {
    for (auto& m : meters_)
        m->idleUntil(uptoUs);
    for (;;) {
        const std::int64_t h = fromHost_.empty() ? kNever : fromHost_.front().atUs;
        std::int64_t g = kNever;
        Meter* next = nullptr;
        for (auto& m : meters_) {
            if (auto r = m->nextOwnOutputUs(); r && *r < g) {
                g = *r;
                next = m.get();
            }
        }
        if (std::min(h, g) > uptoUs) return;
        // On a tie the host byte goes first, because a meter's output wins only when it is
        // strictly earlier.
        if (next && g < h) {
            next->generateNext();
        } else {
            const HostByte b = fromHost_.front();
            fromHost_.pop_front();
            for (auto& m : meters_)
                m->hear(b.byte, b.atUs, b.baud);
        }
    }
}

char Bus::garble(char) {
    // What a receiver makes of bytes sent at another rate: junk.
    noise_ = noise_ * 1103515245u + 12345u;
    return static_cast<char>((noise_ >> 16) & 0xFF);
}

std::string Bus::toHost(std::int64_t nowUs) {
    runUntil(nowUs);
    std::vector<TimedByte> due;
    while (!echo_.empty() && echo_.front().atUs <= nowUs) {
        due.push_back(echo_.front());
        echo_.pop_front();
    }
    for (auto& m : meters_) {
        for (const auto& b : m->takeTimedUpTo(nowUs)) {
            TimedByte heard = b;
            // A meter sending at a rate other than the computer's last rate reaches it as junk;
            // before the host rate is known, bytes pass unchanged.
            if (hostBaud_ != 0 && b.baud != hostBaud_) heard.byte = garble(b.byte);
            due.push_back(heard);
        }
    }
    // The stable sort keeps each source's order at equal times, and echo bytes, pushed first, stay
    // ahead of meter bytes.
    std::stable_sort(due.begin(), due.end(),
                     [](const TimedByte& a, const TimedByte& b) { return a.atUs < b.atUs; });
    std::string out;
    out.reserve(due.size());
    for (const auto& b : due)
        if (!adapterGone(b.atUs)) out += b.byte;
    return out;
}

std::optional<std::int64_t> Bus::nextToHostUs(std::int64_t nowUs) {
    runUntil(nowUs);
    for (;;) {
        std::int64_t c = echo_.empty() ? kNever : echo_.front().atUs;
        for (auto& m : meters_)
            if (auto q = m->nextQueuedUs(); q && *q < c) c = *q;
        // Something still to happen before that byte (a command's arrival, a
        // reading's start) may put an earlier byte on the line: let it happen.
        std::int64_t e = fromHost_.empty() ? kNever : fromHost_.front().atUs;
        for (auto& m : meters_)
            if (auto r = m->nextOwnOutputUs(); r && *r < e) e = *r;
        if (adapterGone(std::min(c, e))) return std::nullopt; // nothing reaches the computer
        // If the earliest queued byte comes no later than any pending event, that byte is the
        // answer; otherwise the loop runs up to the event, which may queue an earlier byte, and
        // looks again.
        if (c <= e) return c == kNever ? std::nullopt : std::optional<std::int64_t>(c);
        runUntil(e);
    }
}

} // namespace sim
