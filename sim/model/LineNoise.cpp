/*
 * Makes repeatable junk bytes from a seeded generator and schedules the noise fault's bursts on
 * fixed slots, queuing each burst's bytes with the line's byte timing.
 */
#include "LineNoise.h"

#include <algorithm>

namespace sim {

namespace {
constexpr std::int64_t kNoiseBacklogUs = 10'000'000;
} // namespace

std::uint32_t JunkBytes::next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
}

std::string JunkBytes::bytes(std::size_t n, char lineEnd) {
    std::string bytes(n, '\0');
    for (char& c : bytes) {
        do
            c = static_cast<char>(next() & 0xFF);
        while (c == '\r' || c == lineEnd);
    }
    return bytes;
}

std::optional<std::int64_t> LineNoise::nextBurstUs(int everyMs, int bytes) const {
    if (everyMs <= 0 || bytes <= 0) return std::nullopt;
    const std::int64_t every = everyMs * 1000LL;
    // With everyMs 200 and the next slot at 450 ms, rounds up to 600 ms; with no slot yet it gives
    // 200 ms, never earlier.
    return std::max(every, (nextSlotUs_ + every - 1) / every * every);
}

void LineNoise::put(const std::string& bytes, std::int64_t atUs, int baud, int everyMs) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
        queue_.push({atUs + byteOffsetUs(static_cast<std::int64_t>(i), baud), bytes[i], baud});
    nextSlotUs_ = atUs + everyMs * 1000LL;
}

void LineNoise::forgetBefore(std::int64_t uptoUs) {
    // Moves the slot up to no more than 10 s before uptoUs, so at most that much missed noise is
    // owed.
    nextSlotUs_ = std::max(nextSlotUs_, uptoUs - kNoiseBacklogUs);
}

} // namespace sim
