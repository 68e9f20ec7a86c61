#include "platform/ReadPacer.h"

#include <algorithm>
#include <bit>

namespace platform {

namespace {

// A look in whole milliseconds (a timer's step), at least one, at most a
// second away.
int lookMs(std::int64_t inUs) {
    return static_cast<int>(std::clamp<std::int64_t>((inUs + 999) / 1000, 1, 1000));
}

} // namespace

void ReadPacer::reset() {
    threshold_ = 1;
    piecewise_ = false;
    late_ = 0;
    awaiting_ = false;
}

void ReadPacer::ask(int bytes) {
    terminal_.stopLooking();
    awaiting_ = false;
    looked_ = 0;
    terminal_.limitRead(0);
    threshold_ = bytes;
    // While the pace of an adapter's blocks is being measured, each block
    // is reported as it comes.
    const bool measuring = piecewise_ && blockUs_ == 0;
    if (bytes == 1 || !terminal_.canHoldWatch() || measuring) {
        // What is read now comes at no block foreseen.
        phaseKnown_ = false;
        if (piecewise_ && !measuring) readOneBlockPastCount(terminal_.waiting());
        terminal_.setMinimum(1);
        terminal_.watch(true);
        return;
    }
    if (piecewise_ && (!phaseKnown_ || blockUs_ < kShortestBlockUs)) {
        // When the blocks come is not known since the last read (or they
        // come too close together for a timer to look between them): the
        // terminal's count reports the block that completes the count, and
        // tells when blocks come.
        awaiting_ = blockUs_ >= kShortestBlockUs;
        terminal_.setMinimum(bytes);
        terminal_.watch(true);
        return;
    }
    // The port turns its watch back on at every read: off again here.
    terminal_.watch(false);
    const std::int64_t now = clock_.nowUs();
    const int baud = std::max(1, terminal_.baudRate());
    const std::int64_t lineUs = std::int64_t(bytes) * 10'000'000 / baud;
    std::int64_t atUs = now + lineUs;
    if (piecewise_) {
        // The line hands its bytes over in blocks (a USB adapter's latency
        // timer): being woken by the terminal at the block that completes
        // the count costs far more than a timer, so the timer looks just
        // after that block. The line has been carrying the count since the
        // block last read.
        const std::int64_t dueUs = std::max(tickUs_ + lineUs, now);
        const std::int64_t blocks =
            std::max<std::int64_t>(1, (dueUs - tickUs_ + blockUs_ - 1) / blockUs_);
        targetUs_ = tickUs_ + blocks * blockUs_;
        atUs = targetUs_ + blockMarginUs();
    }
    if (!terminal_.lookIn(lookMs(atUs - now))) {
        terminal_.setMinimum(bytes);
        terminal_.watch(true);
    }
}

void ReadPacer::look() {
    // The bytes asked for have had the time the line takes for them (and
    // the block that brings them has come, as foreseen).
    const int waiting = terminal_.waiting();
    const bool inTime = waiting >= threshold_;
    if (!piecewise_) {
        // Fewer than the line would have brought by now, most of the last
        // four times: it hands them over in blocks. (A late count now and
        // then is this machine being busy.)
        late_ = ((late_ << 1) | (inTime ? 0u : 1u)) & 0xFu;
        if (std::popcount(late_) >= 3) startMeasuringBlocks();
    } else if (inTime) {
        // The block came as foreseen.
        tickUs_ = targetUs_;
        readOneBlockPastCount(waiting);
    }
    if (inTime) {
        terminal_.setMinimum(1);
        // Read now, not at the event loop's next turn (which the watch
        // would take, and another to be turned off again). The listeners
        // run from here and may ask for the next count, or close the port.
        if (!terminal_.readNow()) terminal_.watch(true);
        return;
    }
    if (piecewise_ && waiting > looked_) {
        // A block came without the whole count: the next brings the rest.
        looked_ = waiting;
        tickUs_ = targetUs_;
        targetUs_ += blockUs_;
        if (terminal_.lookIn(lookMs(targetUs_ + blockMarginUs() - clock_.nowUs()))) return;
    }
    // Fewer came: the line paused, or its block came later than foreseen.
    // The terminal's count reports the rest; when it comes is the time of
    // a block.
    awaiting_ = true;
    if (piecewise_) readOneBlockPastCount(-1);
    terminal_.setMinimum(threshold_);
    terminal_.watch(true);
}

int ReadPacer::blockBytes() const {
    const std::int64_t baud = std::max(1, terminal_.baudRate());
    return static_cast<int>((blockUs_ * baud + 9'999'999) / 10'000'000);
}

void ReadPacer::readOneBlockPastCount(int waiting) {
    // Read as the terminal reports the block that completes the count,
    // even when the next one has come too (a look a block late, the event
    // loop busy for a moment): it is left to the next pass, where two
    // readings in one pass would leave one unused. Much more waiting: the
    // program fell behind, and the readings it could not use go.
    // `waiting`: what the terminal holds now (a read now takes no more
    // than the limit, so it needs none); -1: the read comes later.
    if (blockUs_ < kShortestBlockUs) return;
    const int block = blockBytes();
    const int limit = threshold_ + block - 1;
    if (waiting >= threshold_ + 3 * block || (waiting >= 0 && waiting <= limit)) return;
    terminal_.limitRead(limit);
}

std::int64_t ReadPacer::blockMarginUs() const {
    // Halfway between two blocks, less the timer's rounding up to a
    // millisecond: a block foreseen up to that much early or late is still
    // told apart from its neighbours.
    return std::max<std::int64_t>(300, blockUs_ / 2 - 500);
}

void ReadPacer::startMeasuringBlocks() {
    piecewise_ = true;
    blockUs_ = 0;
    seen_ = 0;
    lateCounts_ = 0;
    counts_ = 0;
}

void ReadPacer::arrived() {
    if (!piecewise_) return;
    const std::int64_t now = clock_.nowUs();
    if (blockUs_ == 0) {
        // Measuring: every block is reported as it comes. The pace is the
        // typical gap between blocks, a little short so that a foreseen
        // block errs early (it is then waited for) rather than late (a look
        // would find two blocks).
        arrivals_[seen_++] = now;
        if (seen_ < int(arrivals_.size())) return;
        std::array<std::int64_t, kMeasuredBlocks - 1> gaps{};
        for (std::size_t i = 0; i < gaps.size(); ++i)
            gaps[i] = arrivals_[i + 1] - arrivals_[i];
        std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
        const std::int64_t gap = gaps[gaps.size() / 2];
        const int baud = std::max(1, terminal_.baudRate());
        if (gap * baud < 30'000'000LL) {
            // Bytes one by one after all: the timer at the line's own pace
            // is looked at again.
            piecewise_ = false;
            late_ = 0;
            return;
        }
        // Blocks closer than kShortestBlockUs are left to the terminal's
        // count (see ask()).
        blockUs_ = gap - gap / 100;
        tickUs_ = now - blockUs_ / 4;
        phaseKnown_ = true;
        return;
    }
    ++counts_;
    if (awaiting_) {
        awaiting_ = false;
        // A block seen as it came: the blocks are foreseen from it on, a
        // little early, as the event loop may have come to it late.
        tickUs_ = now - blockUs_ / 4;
        phaseKnown_ = true;
        ++lateCounts_;
    }
    if (counts_ >= 32) {
        // Most blocks came later than foreseen: the pace has changed.
        if (lateCounts_ > 16) startMeasuringBlocks();
        counts_ = 0;
        lateCounts_ = 0;
    }
}

} // namespace platform
