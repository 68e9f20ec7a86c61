/*
 * Turns the typed scale into numbers, maps values and elapsed time to plot units, and keeps one
 * sweep's clock: start resets it, pause and resume take paused time out of it, and add yields each
 * trace segment.
 */
#include "readings/PlotScale.h"

#include "link/Protocol.h"

#include <cmath>

namespace readings {

using meterlink::numericValue;
using meterlink::roundHalfEven;

PlotScale plotScaleFromTexts(const std::string& midText, const std::string& smallText,
                             const std::string& secondsText) {
    PlotScale s;
    s.mid = numericValue(midText);
    s.small = numericValue(smallText);
    if (s.small == 0) s.small = 1;
    s.seconds = std::fabs(numericValue(secondsText));
    if (s.seconds == 0) s.seconds = 1;
    return s;
}

long plotValueY(double value, const PlotScale& scale) {
    // Ten units per small division: mid 5, small 0.5 and value 6 give 10 × 1 / 0.5 = 20.
    return roundHalfEven(10.0 * (value - scale.mid) / scale.small);
}

long plotTimeX(std::int64_t elapsedMs, double seconds) {
    // A sweep of seconds × 1000 ms spans 1000 units: with 2 seconds, 1500 ms gives 750.
    return roundHalfEven(static_cast<double>(elapsedMs) / seconds);
}

void PlotSweep::start() {
    firstPoint_ = true;
    sweepDone_ = false;
    pausedByOperator_ = false;
    t0_ = 0;
    pausedMs_ = 0;
    pauseStartMs_ = 0;
    x_ = 0;
    lastY_ = 0;
}

void PlotSweep::pause(std::int64_t nowMs) {
    if (pausedByOperator_) return;
    pausedByOperator_ = true;
    pauseStartMs_ = nowMs;
}

void PlotSweep::resume(std::int64_t nowMs) {
    // Time paused before the first point is no part of the sweep: the first
    // point starts the clock whenever it comes.
    if (pausedByOperator_ && !sweepDone_ && !firstPoint_) pausedMs_ += nowMs - pauseStartMs_;
    pausedByOperator_ = false;
}

PlotSegment PlotSweep::add(double value, std::int64_t nowMs, const PlotScale& scale) {
    PlotSegment seg;
    seg.x0 = x_;
    seg.y0 = lastY_;
    if (!firstPoint_) {
        x_ = plotTimeX(nowMs - t0_ - pausedMs_, scale.seconds);
        // The segment past the axis end is still returned and drawn; the sweep is marked done.
        if (x_ > 1000) {
            sweepDone_ = true;
            seg.sweepEnds = true;
        }
    }
    long y = plotValueY(value, scale);
    // A value beyond the frame is drawn at the edge, thin when the point before it was beyond too.
    if (y > 200) {
        if (lastY_ > 200) seg.width = 1;
        y = kPlotOverY;
    }
    if (y < -200) {
        if (lastY_ < -200) seg.width = 1;
        y = kPlotUnderY;
    }
    lastY_ = y;
    // The first point starts the clock; its segment runs from the point to itself at x = 0.
    if (firstPoint_) {
        t0_ = nowMs;
        firstPoint_ = false;
        seg.x0 = 0;
        seg.y0 = y;
    }
    seg.x1 = x_;
    seg.y1 = y;
    return seg;
}

} // namespace readings
