#include "platform/QtClock.h"

#include <QTime>

namespace platform {

double QtClock::secondsSinceMidnight() {
    return QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
}

} // namespace platform
