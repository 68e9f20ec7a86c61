#pragma once

// What the Plot window draws, in plot units, on a UnitCanvas: the frame with
// its ticks, dotted grid and labels, and the trace of one sweep. Needs no
// window: the canvas is a picture in memory.

#include "readings/PlotScale.h"
#include "readings/UnitCanvas.h"

#include <cstdint>
#include <string>
#include <vector>

namespace readings {

// The nine value labels, bottom (mid - 20 small divisions) to top, in the
// scale format with `decimals` digits after the point.
std::vector<std::string> plotValueLabels(const PlotScale& scale, int decimals);
// The eleven time labels, 0 to the sweep time, in the time format.
std::vector<std::string> plotTimeLabels(double seconds);

// Frame, ticks, dotted grid, value and time labels.
void drawPlotFrame(UnitCanvas& canvas, const PlotScale& scale, int decimals);

// One plot: the frame, then the trace of each reading as it comes.
class PlotTrace {
  public:
    explicit PlotTrace(UnitCanvas& canvas) : canvas_(canvas) {}

    // Draws the frame for `scale` onto the canvas as it is and starts a
    // sweep.
    void start(const PlotScale& scale, int decimals);

    enum class Outcome {
        Drawn,
        SweepEnded, // drawn, and the point passed the end of the time axis
        NoValue,    // the reading has no number: nothing drawn, the plot stops
    };
    // One reading (text without its end character) at `nowMs`.
    Outcome reading(const std::string& text, std::int64_t nowMs);

    PlotSweep& sweep() { return sweep_; }
    const PlotScale& scale() const { return scale_; }

  private:
    UnitCanvas& canvas_;
    PlotScale scale_;
    PlotSweep sweep_;
};

} // namespace readings
