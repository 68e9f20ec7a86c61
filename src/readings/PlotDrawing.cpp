#include "readings/PlotDrawing.h"

#include "readings/ReadingFormat.h"

#include <cmath>

namespace readings {

namespace {

// The most characters a label shows in its own format: a value label has the
// room left of the value axis, a time label the 100 units between two ticks.
constexpr std::size_t kLabelRoom = 12;

} // namespace

std::vector<std::string> plotValueLabels(const PlotScale& scale, int decimals) {
    std::vector<std::string> out;
    for (int k = -20; k <= 20; k += 5) {
        const double value = scale.mid + k * scale.small;
        out.push_back(
            fitLabel(value, readings::scaleFormat(value, decimals), decimals, kLabelRoom));
    }
    return out;
}

std::vector<std::string> plotTimeLabels(double seconds) {
    std::vector<std::string> out;
    for (int i = 0; i <= 10; ++i) {
        // A tenth first where the whole would overflow (a typed 1e308).
        const double at = std::isfinite(i * seconds) ? i * seconds / 10.0 : seconds / 10.0 * i;
        out.push_back(fitLabel(at, readings::timeFormat(at), 6, kLabelRoom));
    }
    return out;
}

void drawPlotFrame(UnitCanvas& c, const PlotScale& scale, int decimals) {
    // Axes and ticks.
    c.line(0, 210, 0, -210);
    c.line(0, -210, 1000, -210);
    for (int i = 0; i <= 20; ++i) {
        c.line(-15, 10 * i, 0, 10 * i);
        c.line(-15, -10 * i, 0, -10 * i);
        if (i % 5 == 0) {
            c.line(-30, 10 * i, 0, 10 * i);
            c.line(-30, -10 * i, 0, -10 * i);
        }
    }
    for (int i = 0; i <= 10; ++i)
        c.line(100 * i, -210, 100 * i, -220);
    for (int i = 1; i <= 10; ++i)
        c.line(100 * i - 50, -210, 100 * i - 50, -215);

    // Dotted grid.
    for (int k = 0; k <= 200; k += 50) {
        c.line(0, k, 1000, k, 1, true);
        c.line(0, -k, 1000, -k, 1, true);
    }
    for (int k = 0; k <= 1000; k += 100)
        c.line(k, -210, k, 210, 1, true);

    // Value labels: right edge at x = -35, centred on their grid lines.
    const std::vector<std::string> values = plotValueLabels(scale, decimals);
    for (size_t n = 0; n < values.size(); ++n) {
        const int k = -20 + 5 * static_cast<int>(n);
        const std::string& t = values[n];
        c.text(-35 - c.textWidth(t), 10 * k + c.textHeight(t) / 2, t);
    }

    // Time labels: centred under their ticks, the last one ending at the
    // area's right edge.
    const std::vector<std::string> times = plotTimeLabels(scale.seconds);
    for (size_t i = 0; i < times.size(); ++i) {
        const std::string& t = times[i];
        const double w = c.textWidth(t);
        const double left = i == 10 ? kPlotRight - w : 100.0 * static_cast<double>(i) - w / 2;
        c.text(left, -230 + c.textHeight(t) / 2, t);
    }
}

void PlotTrace::start(const PlotScale& scale, int decimals) {
    scale_ = scale;
    sweep_.start();
    drawPlotFrame(canvas_, scale, decimals);
}

PlotTrace::Outcome PlotTrace::reading(const std::string& text, std::int64_t nowMs) {
    const std::optional<float> value = readings::readingValue(text, readings::ValueRule::Plot);
    if (!value) return Outcome::NoValue;
    const PlotSegment seg = sweep_.add(*value, nowMs, scale_);
    canvas_.line(static_cast<double>(seg.x0), static_cast<double>(seg.y0),
                 static_cast<double>(seg.x1), static_cast<double>(seg.y1), seg.width);
    return seg.sweepEnds ? Outcome::SweepEnded : Outcome::Drawn;
}

} // namespace readings
