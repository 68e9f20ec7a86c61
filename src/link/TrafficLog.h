#pragma once

// What the traffic view shows and the traffic log file holds: every line
// the program sent, every reply and every reading of the continuous output
// it received, with the time and the direction. A reply is one line however
// it came; the continuous output is cut into one line a reading at the
// meter's end character (readings.RdgSep), stamped with the time its first
// byte was read, however the port handed it over. The log listens on the line
// (link.traffic) only while someone wants it: the view is open, or a log
// file is being written; otherwise it is detached and the line costs
// nothing more.
//
// The view keeps the newest kScreenLines lines; the file gets every line,
// buffered and handed to the system at least once a second.

#include "link/TrafficTap.h"
#include "platform/OutputFile.h"
#include "session/Session.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace meterlink {

struct TrafficLine {
    std::int64_t ms = 0; // since the program started
    TrafficDirection direction = TrafficDirection::Sent;
    std::string bytes;
};

// The bytes as a person can read them: printable ASCII as it stands, a
// carriage return, line feed and NUL as <CR>, <LF>, <NUL>, every other byte
// below 32 or above 126 (and "<" itself, so nothing is ambiguous) as its
// two hex digits in angle brackets: <1B>, <FF>, <3C>.
std::string readableBytes(std::string_view bytes);
// The bytes in hex, two digits each, separated by blanks: "2A 30 0D".
std::string hexBytes(std::string_view bytes);
// One line of the view or the saved log: time in ms, "->" for sent or "<-"
// for received, the readable text, and with `hex` the hex column. A link
// event is "--" and its words, with no hex column: no byte went over the line.
std::string formatTrafficLine(const TrafficLine& line, bool hex);

class TrafficLog : public TrafficSink {
  public:
    static constexpr std::size_t kScreenLines = 10'000;

    explicit TrafficLog(session::Session& s);
    ~TrafficLog() override; // detaches, and writes out what the file still owes
    TrafficLog(const TrafficLog&) = delete;
    TrafficLog& operator=(const TrafficLog&) = delete;

    void onTraffic(TrafficDirection direction, std::string_view bytes) override;
    void onStream(std::string_view bytes) override;
    void onLinkEvent(std::string_view words) override;

    // Continuous output that brings no end character (a wrong end
    // character, junk) is shown this many bytes a line.
    static constexpr std::size_t kLongestStreamLine = 512;

    // The view is open: lines are kept for it (and `changed` runs after
    // each one, to ask for a frame).
    void setViewOpen(bool open);
    bool viewOpen() const { return viewOpen_; }
    std::function<void()> changed;

    // The newest lines, oldest first, at most kScreenLines.
    const std::deque<TrafficLine>& lines() const { return lines_; }
    // Lines kept since the start (or the last clear()), counting those that
    // left the view: the view appends what came after the count it last saw.
    std::uint64_t added() const { return added_; }
    void clear();
    // The lines kept, one a line ending in carriage return and line feed.
    std::string text(bool hex) const;

    // Every line from now on also goes to `file`, named `name` in messages.
    // A failed write stops the logging to the file with a message.
    void logTo(std::unique_ptr<platform::OutputFile> file, std::string name);
    bool logging() const { return file_ != nullptr; }
    // Hands what the file is owed to the system now.
    void flushFile();

  private:
    void add(TrafficLine line);
    // The reading under way, as far as it came, becomes a line: something
    // else goes on the line, or the reading is whole.
    void endStreamLine();
    void attach();
    void scheduleFlush();

    session::Session& s_;
    bool viewOpen_ = false;
    std::deque<TrafficLine> lines_;
    std::uint64_t added_ = 0;
    TrafficLine stream_{0, TrafficDirection::Received, {}}; // the reading under way
    std::unique_ptr<platform::OutputFile> file_;
    std::string fileName_;
    std::string fileBuffer_;
    int flushTimer_ = 0;
};

} // namespace meterlink
