#pragma once

#include "platform/Clock.h"

#include <array>
#include <cstdint>

namespace platform {

// When a local serial line's reader is woken, for a reader that asks for a
// number of bytes (SerialPort::setDataReadyThreshold). While the line would
// be busy bringing that many bytes (or, from an adapter that hands them over
// in blocks, until just after the block that brings the last of them), the
// port is not watched at all: a pseudo-terminal or a UART wakes a thread
// that watches it at every byte, even when its minimum count is not reached,
// and being woken by the terminal costs far more than by a timer. Then, if
// fewer came, the terminal's own minimum count.
//
// It learns from the looks that find fewer bytes than the line would have
// brought that the line hands them over in blocks (a USB adapter's latency
// timer), measures the blocks' pace and looks just after the block that
// completes the count. All its time comes from the clock it is given.
class ReadPacer {
  public:
    // What the pacer acts on: the terminal and the port that reads it.
    class Terminal {
      public:
        virtual ~Terminal() = default;
        virtual int baudRate() const = 0;
        // Bytes the terminal holds, not yet read by the port.
        virtual int waiting() = 0;
        // False where the port cannot be left unwatched: every arrival is
        // then reported.
        virtual bool canHoldWatch() const = 0;
        // Whether the port is woken when the terminal reports bytes.
        virtual void watch(bool on) = 0;
        // The terminal reports bytes once this many wait (1: at every byte).
        virtual void setMinimum(int bytes) = 0;
        // ReadPacer::look() in `ms` milliseconds, replacing any look due;
        // false when no timer could be had.
        virtual bool lookIn(int ms) = 0;
        virtual void stopLooking() = 0;
        // The most the port takes from the terminal at one read; 0: all.
        // A change may turn the watch back on.
        virtual void limitRead(int bytes) = 0;
        // Reads what the terminal holds and reports it to the listeners now;
        // false when nothing was there.
        virtual bool readNow() = 0;
    };

    ReadPacer(Clock& clock, Terminal& terminal) : clock_(clock), terminal_(terminal) {}

    // The port has just been opened: bytes are reported one at a time, and
    // how the line brings them is learned afresh.
    void reset();
    // The reader asks to be told once `bytes` (1-255) wait. The port is open.
    void ask(int bytes);
    // The look asked for with lookIn() is due. The port is open.
    void look();
    // The port has just reported bytes (before its listeners hear of them).
    void arrived();

  private:
    void startMeasuringBlocks();
    int blockBytes() const;
    // How long after a foreseen block the timer looks.
    std::int64_t blockMarginUs() const;
    void readOneBlockPastCount(int waiting);

    static constexpr int kMeasuredBlocks = 8;
    // Blocks closer than this are left to the terminal's count: a timer,
    // counted in milliseconds, cannot look between them.
    static constexpr std::int64_t kShortestBlockUs = 2'500;

    Clock& clock_; // when blocks come and looks are due
    Terminal& terminal_;
    int threshold_ = 1; // the count asked for
    // The line hands its bytes over in blocks at a steady pace, learned
    // from the counts that came late.
    bool piecewise_ = false;
    unsigned late_ = 0; // the last four counts' looks: 1 where fewer had come
    std::array<std::int64_t, kMeasuredBlocks> arrivals_{};
    int seen_ = 0;
    std::int64_t blockUs_ = 0;  // the pace; 0 while it is measured
    std::int64_t tickUs_ = 0;   // when a block came (seen, or as foreseen)
    std::int64_t targetUs_ = 0; // the block the look is after
    bool awaiting_ = false;     // the count came late: the terminal reports it
    bool phaseKnown_ = false;   // tickUs_ holds since the last read
    int looked_ = 0;            // bytes the terminal held at the last look
    // Counts reported since the pace was last checked, and how many of them
    // came later than foreseen (most: the pace is measured again).
    int counts_ = 0;
    int lateCounts_ = 0;
};

} // namespace platform
