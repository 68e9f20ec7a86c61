#include "readings/ReadingRecorder.h"

#include "platform/Csv.h"
#include "platform/TextFiles.h"
#include "readings/ReadingFormat.h"

#include <charconv>
#include <cstdio>

namespace readings {

namespace {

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
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

std::string valueText(const std::string& reading) {
    const std::optional<float> v = readingValue(reading, ValueRule::Plot);
    if (!v) return {};
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, *v);
    return std::string(buf, r.ptr);
}

} // namespace

std::string isoLocalTime(std::int64_t localMs) {
    const std::int64_t days = floorDiv(localMs, 86'400'000);
    const std::int64_t msOfDay = localMs - days * 86'400'000;
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    civilFromDays(days, y, m, d);
    const auto sec = static_cast<int>(msOfDay / 1000);
    // Wide enough for any year the type can hold, so nothing is cut.
    char buf[128];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02d.%03d",
                  static_cast<long long>(y), m, d, sec / 3600, sec / 60 % 60, sec % 60,
                  static_cast<int>(msOfDay % 1000));
    return buf;
}

std::string recordedRow(std::int64_t localMs, const std::string& reading) {
    return platform::csvRow({isoLocalTime(localMs), reading, valueText(reading)});
}

ReadingRecorder::ReadingRecorder(Session& s) : s_(s) {}

ReadingRecorder::~ReadingRecorder() {
    // The program is ending: what is kept goes out, with no box to say
    // whether it could.
    detach();
    if (file_ && !buffer_.empty()) file_->write(buffer_);
}

void ReadingRecorder::start(std::unique_ptr<platform::OutputFile> file, std::string name) {
    stop();
    file_ = std::move(file);
    name_ = std::move(name);
    rows_ = 0;
    buffer_ = platform::csvRow({"Time", "Reading", "Value"});
    s_.readings.readingKept = [this](const std::string& r) { onReading(r); };
    s_.readings.readingsEnded = [this] { flush(); };
    scheduleFlush();
}

void ReadingRecorder::stop() {
    if (!file_) return;
    if (!flush()) return; // stopped already, with its message
    detach();
    file_.reset();
}

void ReadingRecorder::detach() {
    s_.readings.readingKept = nullptr;
    s_.readings.readingsEnded = nullptr;
    if (flushTimer_) s_.pump.cancel(flushTimer_);
    flushTimer_ = 0;
}

void ReadingRecorder::onReading(const std::string& reading) {
    buffer_ += recordedRow(s_.clock.localMsSinceEpoch(), reading);
    ++rows_;
}

void ReadingRecorder::scheduleFlush() {
    if (flushTimer_ || !file_) return;
    flushTimer_ = s_.pump.schedule(kFlushMs, [this] {
        flushTimer_ = 0;
        if (flush()) scheduleFlush();
    });
}

bool ReadingRecorder::flush() {
    if (!file_) return false;
    if (buffer_.empty()) return true;
    const std::string pending = std::move(buffer_);
    buffer_.clear();
    if (file_->write(pending)) return true;
    const std::string why = file_->errorText();
    detach();
    file_.reset();
    s_.dialogs.message("Recording stopped: the readings could not be written to " +
                           platform::nameForMessage(name_) + " (" + why + ").",
                       "Error", platform::Buttons::Ok, platform::Icon::Exclamation);
    if (stoppedByFault) stoppedByFault();
    return false;
}

} // namespace readings
