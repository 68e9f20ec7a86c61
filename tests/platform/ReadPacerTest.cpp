// When a reader of a local serial line is woken, on fake time: the same
// lines as the pseudo-terminal tests bring (bytes one at a time at the
// line's pace, an adapter's blocks), through a terminal and a port that act
// as the real ones do, with every look and every report counted.

#include "platform/ReadPacer.h"
#include "FakeClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string kReading = "+00012.3\r";

std::string readings(int count) {
    std::string all;
    for (int i = 0; i < count; ++i)
        all += kReading;
    return all;
}

// A terminal and the port that reads it, as the pacing sees them. The
// terminal reports bytes once its minimum count waits; the port, while it
// watches, is then woken at the event loop's next turn, takes what the
// terminal holds (no more than its read limit) and tells its listener. As
// the real port does, it watches again whenever its buffer is read or its
// read limit changes.
class FakeTerminal : public platform::ReadPacer::Terminal {
  public:
    FakeTerminal(int baud, bool notifierFound, bool timers)
        : baud_(baud), notifierFound_(notifierFound), timers_(timers) {}

    FakeClock clock;
    platform::ReadPacer pacer{clock, *this};
    // Told when the port has read bytes; reads them with readAll().
    std::function<void()> onReport;
    int wakeUps = 0; // reports and looks: each wakes the program

    // The line brings `bytes` into the terminal at `atUs`.
    void bringAt(std::int64_t atUs, std::string bytes) {
        clock.schedule(atUs, [this, bytes = std::move(bytes)] {
            held_ += bytes;
            nextTurn();
        });
    }
    void ask(int bytes) { pacer.ask(std::clamp(bytes, 1, 255)); }
    std::string readAll() {
        std::string out;
        out.swap(buffer_);
        watchAgain();
        return out;
    }

    // ReadPacer::Terminal
    int baudRate() const override { return baud_; }
    int waiting() override { return int(held_.size()); }
    bool canHoldWatch() const override { return notifierFound_; }
    void watch(bool on) override {
        if (!notifierFound_) return;
        watching_ = on;
        nextTurn();
    }
    void setMinimum(int bytes) override {
        minimum_ = bytes;
        nextTurn();
    }
    bool lookIn(int ms) override {
        stopLooking();
        if (!timers_) return false;
        look_ = clock.schedule(clock.nowUs() + ms * 1000, [this] {
            look_ = 0;
            ++wakeUps;
            pacer.look();
        });
        return true;
    }
    void stopLooking() override {
        if (look_) clock.cancel(look_);
        look_ = 0;
    }
    void limitRead(int bytes) override {
        if (bytes == limit_) return;
        limit_ = bytes;
        watchAgain();
    }
    bool readNow() override { return readable() && read(); }

  private:
    bool readable() const { return !held_.empty() && int(held_.size()) >= std::max(1, minimum_); }
    void watchAgain() {
        watching_ = true;
        nextTurn();
    }
    // The event loop's next turn looks at the terminal.
    void nextTurn() {
        if (turnDue_) return;
        turnDue_ = true;
        clock.schedule(clock.nowUs(), [this] {
            turnDue_ = false;
            if (!watching_ || !readable()) return;
            ++wakeUps;
            read();
        });
    }
    bool read() {
        std::size_t n = held_.size();
        if (limit_ > 0) {
            if (int(buffer_.size()) >= limit_) {
                watching_ = false;
                return false;
            }
            n = std::min(n, std::size_t(limit_) - buffer_.size());
        }
        buffer_ += held_.substr(0, n);
        held_.erase(0, n);
        if (limit_ > 0 && int(buffer_.size()) == limit_) watching_ = false;
        pacer.arrived();
        if (onReport) onReport();
        return true;
    }

    int baud_;
    bool notifierFound_;
    bool timers_;
    std::string held_;   // in the terminal
    std::string buffer_; // read by the port, not yet by its listener
    bool watching_ = true;
    int minimum_ = 1;
    int limit_ = 0;
    int look_ = 0;
    bool turnDue_ = false;
};

// The line's bytes, each at the time it reaches the terminal.
using Arrivals = std::vector<std::pair<std::int64_t, std::string>>;

// One byte at a time, `gapUs` apart (a UART, or a pseudo-terminal).
Arrivals bytesApart(const std::string& bytes, std::int64_t gapUs, std::int64_t fromUs = 0) {
    Arrivals out;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out.emplace_back(fromUs + std::int64_t(i + 1) * gapUs, bytes.substr(i, 1));
    return out;
}

// As a USB adapter hands them over: every `blockUs`, what a line at `baud`
// carried since the last block.
Arrivals adapterBlocks(const std::string& bytes, int baud, std::int64_t blockUs,
                       std::int64_t fromUs = 0) {
    Arrivals out;
    std::size_t sent = 0;
    for (std::int64_t k = 1; sent < bytes.size(); ++k) {
        const auto upTo = std::min(bytes.size(), std::size_t(k * blockUs * baud / 10'000'000));
        if (upTo > sent) out.emplace_back(fromUs + k * blockUs, bytes.substr(sent, upTo - sent));
        sent = upTo;
    }
    return out;
}

// Reads whole readings as they come, asking each time for the rest of the
// reading under way (or the whole next one), as the acquisition does.
struct Stream {
    FakeTerminal& port;
    std::string got;
    int reads = 0;
    int twoInOneRead = 0; // reads that completed two readings at once

    explicit Stream(FakeTerminal& p) : port(p) {
        port.onReport = [this] {
            const std::size_t before = got.size() % kReading.size();
            const std::string chunk = port.readAll();
            got += chunk;
            ++reads;
            if ((before + chunk.size()) / kReading.size() >= 2) ++twoInOneRead;
            port.ask(int(kReading.size() - got.size() % kReading.size()));
        };
        port.ask(int(kReading.size()));
    }
};

struct PortKind {
    const char* name;
    bool notifierFound;
    bool timers;
};
const PortKind kPorts[] = {
    {"the port's notifier found", true, true},
    // The port cannot be left unwatched: every arrival is reported.
    {"no notifier to switch off", false, true},
    // No timer to be had: the terminal's count alone.
    {"no timers", true, false},
};

struct LineCase {
    const char* name;
    int baud;
    Arrivals arrivals;
    std::string stream;
    // A reading comes in several pieces, no faster than the line's rate:
    // each could wake the reader.
    bool inPieces = true;
};

std::vector<LineCase> lineCases() {
    const std::string s60 = readings(60);
    const std::string s400 = readings(400);
    const std::string s200 = readings(200);
    std::vector<LineCase> cases = {
        {"a byte at a time at 9600 baud's pace", 9600, bytesApart(s60, 1042), s60},
        // A pseudo-terminal has no rate of its own: the bytes may come faster.
        {"a byte at a time, faster than the line's rate", 9600, bytesApart(s60, 521), s60, false},
        {"an adapter's blocks every 4 ms at 19200", 19200, adapterBlocks(s400, 19200, 4000), s400},
        {"an adapter's blocks every 1 ms at 19200", 19200, adapterBlocks(s400, 19200, 1000), s400},
        // A block brings more than a reading.
        {"an adapter's blocks every 16 ms at 9600", 9600, adapterBlocks(s200, 9600, 16'000), s200,
         false},
    };
    // An adapter whose blocks slow from every 4 ms to every 8 ms midway:
    // the pace is measured again.
    LineCase changing{"an adapter's blocks from every 4 ms to every 8 ms", 19200, {}, s400 + s400};
    changing.arrivals = adapterBlocks(s400, 19200, 4000);
    const Arrivals slower = adapterBlocks(s400, 19200, 8000, changing.arrivals.back().first);
    changing.arrivals.insert(changing.arrivals.end(), slower.begin(), slower.end());
    cases.push_back(changing);
    return cases;
}

// Every reading comes whole and in order, whatever the line and whatever
// the port allows; once the reader asks for a count, a shorter reading
// followed by silence is not reported (where the port can be left
// unwatched), until the reader asks for one byte.
TEST(ReadPacer, ReadingsComeWholeAndInOrderAndAShortOneOnlyWhenAskedFor) {
    for (const PortKind& kind : kPorts)
        for (const LineCase& line : lineCases()) {
            SCOPED_TRACE(std::string(kind.name) + ", " + line.name);
            FakeTerminal port(line.baud, kind.notifierFound, kind.timers);
            port.pacer.reset();
            Stream stream(port);
            for (const auto& [atUs, bytes] : line.arrivals)
                port.bringAt(atUs, bytes);
            const std::int64_t endUs = line.arrivals.back().first;
            port.clock.advanceTo(endUs + 100'000);
            ASSERT_EQ(stream.got, line.stream);

            // A shorter reading, then silence: the count asked for never comes.
            std::string last;
            port.onReport = [&] { last += port.readAll(); };
            port.ask(int(kReading.size()));
            port.bringAt(port.clock.nowUs() + 1000, "+9.9\r");
            port.clock.advanceTo(port.clock.nowUs() + 100'000);
            if (kind.notifierFound) {
                EXPECT_EQ(last, "") << "reported before the count";
            }
            port.ask(1);
            port.clock.advanceTo(port.clock.nowUs() + 1000);
            EXPECT_EQ(last, "+9.9\r");
        }
}

// What the pacing is for: with a port it can hold unwatched, the reader of
// readings that come in pieces is woken about once a reading, not at every
// byte or block, and a read seldom holds two readings (the second would
// wait unused for the next pass).
TEST(ReadPacer, TheReaderIsWokenAboutOnceAReading) {
    const PortKind& kind = kPorts[0];
    for (const LineCase& line : lineCases()) {
        if (!line.inPieces) continue;
        SCOPED_TRACE(line.name);
        FakeTerminal port(line.baud, kind.notifierFound, kind.timers);
        port.pacer.reset();
        Stream stream(port);
        for (const auto& [atUs, bytes] : line.arrivals)
            port.bringAt(atUs, bytes);
        port.clock.advanceTo(line.arrivals.back().first + 100'000);
        ASSERT_EQ(stream.got, line.stream);
        const int count = int(line.stream.size() / kReading.size());
        EXPECT_LE(port.wakeUps, count + count / 10) << stream.reads << " reads";
        EXPECT_LE(stream.twoInOneRead * 10, count) << stream.reads << " reads";
    }
}

// The count asked for holds the report back until that many bytes wait,
// then everything waiting is reported at once; asking for one byte reports
// what waits at once.
TEST(ReadPacer, ACountHoldsTheReportUntilThatManyWait) {
    for (const PortKind& kind : kPorts) {
        SCOPED_TRACE(kind.name);
        FakeTerminal port(19200, kind.notifierFound, kind.timers);
        port.pacer.reset();
        int reports = 0;
        std::string got;
        port.onReport = [&] {
            ++reports;
            got += port.readAll();
        };
        port.ask(5);
        port.bringAt(1000, "abc");
        port.bringAt(100'000, "de");
        port.clock.advanceTo(99'000);
        if (kind.notifierFound) {
            EXPECT_EQ(reports, 0) << "woken for fewer than asked for";
        }
        port.clock.advanceTo(200'000);
        EXPECT_EQ(got, "abcde");
        const int upToNow = reports;

        port.bringAt(201'000, "xy");
        port.clock.advanceTo(300'000);
        if (kind.notifierFound) {
            EXPECT_EQ(reports, upToNow) << "woken for fewer than asked for";
        }
        port.ask(1);
        port.clock.advanceTo(301'000);
        EXPECT_EQ(got, "abcdexy");
    }
}

} // namespace
