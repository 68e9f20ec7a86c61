/*
 * Turns readings and link events into CSV rows of time, reading, numeric value and status, and
 * writes them to a file through a recorder. The recorder gathers rows in memory, fed by session
 * callbacks or by its owner, and hands them to the file on a one-second timer on the session's
 * pump. buffer_, rowEnds_ and written_ together track which bytes are whole rows. A failed write
 * cuts the file back to its last whole row, stops the recording, shows a message and then calls
 * stoppedByFault.
 */
#include "readings/ReadingRecorder.h"

#include "platform/Csv.h"
#include "platform/TextFiles.h"
#include "readings/ReadingFormat.h"

#include <cstdio>

namespace readings {

using session::Session;

namespace {

// The next flush is scheduled only after a flush succeeds, so a failed write ends the timer.
constexpr int kFlushMs = 1000;

// Year, month and day of a count of days since 1970-01-01 (proleptic
// Gregorian calendar).
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months are counted from March, so February ends the year; mp 10 is January and the year is
    // then raised by one. Example: day 0 gives doy 306, mp 10, so 1970-01-01.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    // Rounds toward minus infinity: floorDiv(-1, 86400000) is -1, so one millisecond before the
    // epoch lands on the previous day at 23:59:59.999.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// The value as the reading's digits give it: a recorded value must not lose
// the digits a single-precision number cannot hold.
std::string valueText(const std::string& reading) {
    // Under the Plot rule a reading that is empty or only blanks gets an empty Value field.
    return readingValueText(reading, ValueRule::Plot).value_or(std::string());
}

} // namespace

std::string isoLocalTime(const platform::LocalTime& when) {
    // Date and clock fields come from this value as it stands; the offset is only printed after
    // it.
    const std::int64_t localMs = when.ms;
    const std::int64_t days = floorDiv(localMs, 86'400'000);
    const std::int64_t msOfDay = localMs - days * 86'400'000;
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    civilFromDays(days, y, m, d);
    const auto sec = static_cast<int>(msOfDay / 1000);
    // A zone's offset is whole minutes; behind UTC it is negative.
    const std::int32_t offsetMinutes = when.offsetSeconds / 60;
    // Division truncates toward zero, so offsetSeconds -5400 gives -90 minutes, printed "-01:30".
    const std::int32_t offset = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    // Wide enough for any year the type can hold, so nothing is cut.
    char buf[128];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02d.%03d%c%02d:%02d",
                  static_cast<long long>(y), m, d, sec / 3600, sec / 60 % 60, sec % 60,
                  static_cast<int>(msOfDay % 1000), offsetMinutes < 0 ? '-' : '+', offset / 60,
                  offset % 60);
    return buf;
}

std::string recordingHeader() {
    return platform::csvRow({"Time", "Reading", "Value", "Status"});
}

std::string recordedRow(const platform::LocalTime& when, const std::string& reading) {
    return platform::csvRow({isoLocalTime(when), reading, valueText(reading), ""});
}

std::string linkMarkText(LinkMark mark) {
    switch (mark) {
    case LinkMark::Lost:
        return "link lost";
    case LinkMark::Back:
        return "link back";
    case LinkMark::GaveUp:
        return "gave up";
    case LinkMark::OtherMeter:
        return "other meter";
    }
    return {};
}

std::string linkMarkRow(const platform::LocalTime& when, LinkMark mark) {
    return platform::csvRow({isoLocalTime(when), "", "", linkMarkText(mark)});
}

ReadingRecorder::ReadingRecorder(Session& s) : s_(s) {}

ReadingRecorder::~ReadingRecorder() {
    // The program is ending: what is kept goes out, with no box to say
    // whether it could.
    detach();
    // The header or rows are written in one piece, or row by row, and a failure is ignored.
    if (file_ && !buffer_.empty()) writeWhole(buffer_, rowEnds_);
}

void ReadingRecorder::start(std::unique_ptr<platform::OutputFile> file, std::string name,
                            RecordingStyle style, std::uint64_t existingBytes) {
    // The previous recording's rows go to its own file before it is replaced.
    stop();
    file_ = std::move(file);
    name_ = std::move(name);
    style_ = std::move(style);
    rows_ = 0;
    written_ = existingBytes;
    buffer_ = existingBytes == 0 ? recordingHeader() : std::string();
    // The header, when present, counts as one whole row for writeWhole but not in rows_.
    rowEnds_.assign(buffer_.empty() ? 0 : 1, buffer_.size());
    if (style_.listens) {
        s_.readings.readingKept = [this](const std::string& r) { take(r); };
        s_.readings.readingsEnded = [this] { flush(); };
        s_.readings.linkMarked = [this](LinkMark what) { mark(what); };
    }
    scheduleFlush();
}

void ReadingRecorder::stop() {
    if (!file_) return;
    if (!flush()) return; // stopped already, with its message
    detach();
    file_.reset();
}

void ReadingRecorder::detach() {
    if (style_.listens) {
        s_.readings.readingKept = nullptr;
        s_.readings.readingsEnded = nullptr;
        s_.readings.linkMarked = nullptr;
    }
    // Cancelling keeps the timer's lambda, which captures this, from running after detaching.
    if (flushTimer_) s_.pump.cancel(flushTimer_);
    flushTimer_ = 0;
}

void ReadingRecorder::take(const std::string& reading) {
    if (!file_) return;
    buffer_ +=
        recordedRow(s_.clock.localTime(), style_.reading ? style_.reading(reading) : reading);
    rowEnds_.push_back(buffer_.size());
    ++rows_;
}

void ReadingRecorder::mark(LinkMark what) {
    if (!file_) return;
    buffer_ += linkMarkRow(s_.clock.localTime(), what);
    rowEnds_.push_back(buffer_.size());
}

void ReadingRecorder::scheduleFlush() {
    // At most one flush timer is pending, and none without a file.
    if (flushTimer_ || !file_) return;
    flushTimer_ = s_.pump.schedule(kFlushMs, [this] {
        flushTimer_ = 0;
        if (flush()) scheduleFlush();
    });
}

bool ReadingRecorder::flush() {
    if (!file_) return false;
    if (buffer_.empty()) return true;
    // Rows are taken out before writing, so on failure they are dropped rather than written twice.
    const std::string pending = std::move(buffer_);
    const std::vector<std::size_t> ends = std::move(rowEnds_);
    buffer_.clear();
    rowEnds_.clear();
    if (writeWhole(pending, ends)) return true;
    // The reason is read before the file is closed.
    const std::string why = file_->errorText();
    detach();
    file_.reset();
    s_.dialogs.message("Recording stopped: the readings could not be written to " +
                           platform::nameForMessage(name_) + " (" + why + ").",
                       "Error", platform::Buttons::Ok, platform::Icon::Exclamation);
    if (stoppedByFault) stoppedByFault();
    return false;
}

bool ReadingRecorder::writeWhole(const std::string& rows, const std::vector<std::size_t>& ends) {
    if (file_->write(rows)) {
        written_ += rows.size();
        return true;
    }
    // Part of the piece may have reached the file, ending mid-row: cut it
    // back, then give the rows one at a time, as many as fit.
    if (!file_->truncate(written_)) return false;
    std::size_t from = 0;
    for (const std::size_t end : ends) {
        // Example: ends {40, 80} write bytes 0–40, then 40–80; if the second fails, the file is
        // cut back to written_, which includes the first 40.
        if (!file_->write(std::string_view(rows).substr(from, end - from))) {
            file_->truncate(written_);
            return false;
        }
        written_ += end - from;
        from = end;
    }
    return true;
}

} // namespace readings
