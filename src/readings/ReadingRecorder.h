#pragma once

// Recording the continuous readings to a CSV file, whichever reading window
// is open: it listens on the session for every reading the acquisition
// keeps (it never reads the port) and writes one row per reading: the local
// time with milliseconds, the reading as the meter sent it (end character
// removed, markers as shown) and its numeric value (empty when it has
// none), under a header row.
//
// Rows are kept in memory and handed to the file at least once a second,
// when a reading window ends and when recording stops, so the readings on
// screen never wait for the disk. A failed write stops the recording with a
// message; what the file already holds stays.

#include "platform/OutputFile.h"
#include "session/Session.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace readings {

// "2026-12-16T09:05:03.042" for milliseconds since 1970-01-01 of the local
// calendar (platform::Clock::localMsSinceEpoch).
std::string isoLocalTime(std::int64_t localMs);

// The row of one reading, with its end.
std::string recordedRow(std::int64_t localMs, const std::string& reading);

class ReadingRecorder {
  public:
    explicit ReadingRecorder(Session& s);
    ~ReadingRecorder(); // stops, writing out what is kept
    ReadingRecorder(const ReadingRecorder&) = delete;
    ReadingRecorder& operator=(const ReadingRecorder&) = delete;

    // Starts recording into `file` (named `name` in messages) with the
    // header row; a recording under way is stopped first.
    void start(std::unique_ptr<platform::OutputFile> file, std::string name);
    // Writes out every row kept and stops listening. Nothing when off.
    void stop();
    bool recording() const { return file_ != nullptr; }
    // Rows taken since start() (the header not counted).
    long rows() const { return rows_; }

    // Recording ended by itself: a write failed (after its message).
    std::function<void()> stoppedByFault;

  private:
    void onReading(const std::string& reading);
    // Hands the kept rows to the file; false (and recording stopped, with
    // the message) when the write failed.
    bool flush();
    void scheduleFlush();
    void detach();

    Session& s_;
    std::unique_ptr<platform::OutputFile> file_;
    std::string name_;
    std::string buffer_;
    long rows_ = 0;
    int flushTimer_ = 0;
};

} // namespace readings
