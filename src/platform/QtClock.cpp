#include "platform/QtClock.h"

#include <QDateTime>
#include <QTime>

namespace platform {

double QtClock::secondsSinceMidnight() {
    return QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
}

std::int64_t QtClock::localMsSinceEpoch() {
    const QDateTime now = QDateTime::currentDateTime();
    return now.toMSecsSinceEpoch() + std::int64_t(now.offsetFromUtc()) * 1000;
}

} // namespace platform
