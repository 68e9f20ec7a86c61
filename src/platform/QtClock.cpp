/*
 * Reads Qt's clocks; localTime() adds the UTC offset, which is looked up again only in a new UTC
 * minute.
 */
#include "platform/QtClock.h"

#include <QDateTime>
#include <QTime>

namespace platform {

double QtClock::secondsSinceMidnight() {
    return QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
}

LocalTime QtClock::localTime() {
    const std::int64_t utcMs = QDateTime::currentMSecsSinceEpoch();
    // Floors for times before 1970: -1 ms is minute -1, not 0.
    const std::int64_t minute = utcMs >= 0 ? utcMs / 60'000 : (utcMs - 59'999) / 60'000;
    if (minute != offsetMinute_) {
        offsetMinute_ = minute;
        offsetMs_ = std::int64_t(QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc()) * 1000;
    }
    return {utcMs + offsetMs_, std::int32_t(offsetMs_ / 1000)};
}

} // namespace platform
