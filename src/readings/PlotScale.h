#pragma once

// The arithmetic of the Plot window: the scale the operator types, where a
// reading lands in plot units, and one sweep's progress against the clock.
// Plot units: x = 0 to 1000 is one sweep, y = -200 to 200 is twenty small
// divisions either side of mid-scale, 10 units each.

#include <cstdint>
#include <string>

namespace readings {

// The drawing area in plot units (y grows upward).
constexpr double kPlotLeft = -150;
constexpr double kPlotRight = 1020;
constexpr double kPlotTop = 215;
constexpr double kPlotBottom = -250;

// Where over- and under-range readings are drawn, inside the frame.
constexpr long kPlotOverY = 210;
constexpr long kPlotUnderY = -205;

struct PlotScale {
    double mid = 0;     // value on the centre line
    double small = 1;   // value of one small division (10 units); never 0
    double seconds = 1; // one sweep; always above 0
};

// The scale from the three entry boxes: each text's leading number (blanks
// ignored, 0 without one); a small division of 0 becomes 1, a sweep time is
// taken without its sign and 0 becomes 1.
PlotScale plotScaleFromTexts(const std::string& midText, const std::string& smallText,
                             const std::string& secondsText);

// y of a value, rounded halves to even, before any clamping. Saturates
// instead of overflowing for any reading.
long plotValueY(double value, const PlotScale& scale);

// x of a point `elapsedMs` after the sweep's first point (pauses not
// counted), rounded halves to even.
long plotTimeX(std::int64_t elapsedMs, double seconds);

// One segment of the trace, in plot units.
struct PlotSegment {
    long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int width = 2;          // 1 for a run beyond the scale after its first segment
    bool sweepEnds = false; // this point passed the end of the time axis
};

// One sweep: first point at x = 0 whenever it comes, then x from the clock
// less the time spent paused.
class PlotSweep {
  public:
    // A fresh sweep: next reading is the first point.
    void start();
    // The operator pauses at `nowMs` (a second Pause keeps the first start).
    void pause(std::int64_t nowMs);
    // The operator continues at `nowMs`: the paused time is left out of the
    // time base.
    void resume(std::int64_t nowMs);

    // A reading of `value` at `nowMs`: the segment to draw (a dot for the
    // first point).
    PlotSegment add(double value, std::int64_t nowMs, const PlotScale& scale);

    bool sweepDone() const { return sweepDone_; }
    bool started() const { return !firstPoint_; }
    std::int64_t pausedMs() const { return pausedMs_; }
    long x() const { return x_; }
    long lastY() const { return lastY_; }

  private:
    bool firstPoint_ = true;
    bool sweepDone_ = false;
    bool pausedByOperator_ = false;
    std::int64_t t0_ = 0;
    std::int64_t pausedMs_ = 0;
    std::int64_t pauseStartMs_ = 0;
    long x_ = 0;
    long lastY_ = 0;
};

} // namespace readings
