#pragma once

// Recording the continuous readings to a CSV file, whichever reading window
// is open: it listens on the session for every reading the acquisition
// keeps (it never reads the port) and writes one row per reading: the local
// time with milliseconds and the zone's offset, the reading as the meter
// sent it (end character removed, markers as shown) and its numeric value
// (empty when it has none), under the header row "Time,Reading,Value,Status".
// Status is empty on a reading's row; a lost link shows as rows with an
// empty reading and value and the link's state in Status (LinkMark), so a
// gap in the readings is never silent.
// meterctl's capture writes its rows with the same functions, so a file of
// readings has one format whichever program made it: comma-separated
// (RFC 4180), rows ended by CR LF, a field quoted (its quotes doubled) when
// it holds a comma, a quote, a control character or a blank at either end;
// a control character in a reading is kept as it came, inside the quotes.
//
// Every whole reading the meter sent is recorded, whatever the window
// shows of them. Rows are kept in memory and handed to the file at least
// once a second, when a reading window ends and when recording stops, so
// the readings on screen never wait for the disk. The file holds whole rows
// only, whenever it is looked at: a failed write (a full disk) stops the
// recording with a message that gives the system's reason, and the file is
// cut back to its last whole row.

#include "platform/Clock.h"
#include "platform/OutputFile.h"
#include "session/Session.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace readings {

// "2026-12-16T09:05:03.042+01:00": the local date and time with
// milliseconds and the zone's offset from UTC (ISO 8601).
std::string isoLocalTime(const platform::LocalTime& when);

// The header row of a file of readings, with its end.
std::string recordingHeader();
// The row of one reading taken at `when`, with its end.
std::string recordedRow(const platform::LocalTime& when, const std::string& reading);

// What happened to the link, marked in a file of readings.
enum class LinkMark {
    Lost,       // "link lost": the port was lost; no readings until the next mark
    Back,       // "link back": the same meter answers again; readings follow
    GaveUp,     // "gave up": reconnecting ended without the link (a limit, cancel)
    OtherMeter, // "other meter": another meter is behind the port; not resumed
};
// The words of `mark` in the Status column.
std::string linkMarkText(LinkMark mark);
// The row marking `mark` at `when`, with its end.
std::string linkMarkRow(const platform::LocalTime& when, LinkMark mark);

// How a recording takes its readings. The default is the program's
// recording.
struct RecordingStyle {
    // What of each reading is recorded (none: the reading as handed on).
    std::function<std::string(const std::string&)> reading;
    // The recorder takes the session's readings itself; otherwise the owner
    // hands each reading it wants recorded to take().
    bool listens = true;
};

class ReadingRecorder {
  public:
    explicit ReadingRecorder(session::Session& s);
    ~ReadingRecorder(); // stops, writing out what is kept
    ReadingRecorder(const ReadingRecorder&) = delete;
    ReadingRecorder& operator=(const ReadingRecorder&) = delete;

    // Starts recording into `file` (named `name` in messages) with the
    // header row; a recording under way is stopped first. A file opened to
    // write on at its end that holds `existingBytes` already (rows of an
    // earlier run) takes no second header, and a failed write never cuts
    // into what it held.
    void start(std::unique_ptr<platform::OutputFile> file, std::string name,
               RecordingStyle style = {}, std::uint64_t existingBytes = 0);
    // Records one reading (what the recorder does with each reading it
    // hears). Nothing when off.
    void take(const std::string& reading);
    // Marks what happened to the link at this moment. Nothing when off.
    void mark(LinkMark what);
    // Writes out every row kept and stops listening. Nothing when off.
    void stop();
    bool recording() const { return file_ != nullptr; }
    // Rows taken since start() (the header not counted).
    long rows() const { return rows_; }

    // Recording ended by itself: a write failed (after its message).
    std::function<void()> stoppedByFault;

  private:
    // Hands the kept rows to the file; false (and recording stopped, with
    // the message) when the write failed.
    bool flush();
    // Writes `rows` (whole rows ending at `ends`); false when a row could not
    // be written, the file then cut back to its last whole row.
    bool writeWhole(const std::string& rows, const std::vector<std::size_t>& ends);
    void scheduleFlush();
    void detach();

    session::Session& s_;
    std::unique_ptr<platform::OutputFile> file_;
    std::string name_;
    RecordingStyle style_;
    std::string buffer_;
    std::vector<std::size_t> rowEnds_; // where each row in buffer_ ends
    std::uint64_t written_ = 0;        // bytes in the file, all of them whole rows
    long rows_ = 0;
    int flushTimer_ = 0;
};

} // namespace readings
