#include "readings/GraphDrawing.h"

#include "readings/ReadingFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace readings {

namespace {

const QColor kBar(0, 0, 0);
const QColor kErase(255, 255, 255);
constexpr double kArrowTop = -5;
constexpr double kValueLabelY = -60;
// The count labels end here; the axis's ticks start at -15.
constexpr double kCountLabelRight = -35;
constexpr double kCountEraseRight = -20;

// The most characters a label shows in its own format: a value label has the
// 150 units between two labelled ticks, a count label the room left of the
// count axis.
constexpr std::size_t kLabelRoom = 12;

} // namespace

std::vector<std::string> graphValueLabels(const GraphScaleEntry& entry, int decimals) {
    std::vector<std::string> out;
    for (int k = -15; k <= 15; k += 5) {
        const double value = k * entry.small + entry.mid;
        out.push_back(
            fitLabel(value, readings::scaleFormat(value, decimals), decimals, kLabelRoom));
    }
    return out;
}

std::vector<std::string> graphCountLabels(const Histogram& h) {
    // Whole numbers of any size: a long run doubles the axis past what a
    // 16-bit label could hold, and a typed top may pass any integer type.
    // Real numbers hold them all; every digit printed while they fit the
    // room left of the axis, the short scientific form beyond.
    std::vector<std::string> out;
    const double step = h.labelStep();
    for (int i = 0; i <= 5; ++i) {
        char text[400]; // the largest real number has 309 digits
        std::snprintf(text, sizeof text, "%.0f", i * step);
        out.push_back(fitLabel(i * step, text, 0, kLabelRoom));
    }
    return out;
}

GraphView::GraphView(UnitCanvas& canvas, platform::EventPump& pump) : c_(canvas), pump_(pump) {}

GraphView::~GraphView() {
    stop();
}

void GraphView::stop() {
    for (Arrow* a : {&under_, &over_}) {
        if (a->timer) pump_.cancel(a->timer);
        a->timer = 0;
        a->again = false;
    }
}

void GraphView::start(const GraphScaleEntry& entry, int decimals) {
    stop();
    under_.inked = over_.inked = false;
    h_.start(entry);
    drawAxes(decimals);
}

void GraphView::drawAxes(int decimals) {
    c_.line(0, 1030, 0, 0);
    c_.line(0, 0, 1000, 0);
    for (int i = 0; i < kBins; ++i) {
        const double x = 30.0 * i + 30;
        c_.line(x, 0, x, -15);
        if (i % 5 == 0) c_.line(x, 0, x, -30);
    }
    drawCountScale();
    const std::vector<std::string> labels = graphValueLabels(h_.entry(), decimals);
    for (size_t n = 0; n < labels.size(); ++n) {
        const int k = -15 + 5 * static_cast<int>(n);
        const std::string& t = labels[n];
        c_.text(30.0 * k + 480 - c_.textWidth(t) / 2, kValueLabelY + c_.textHeight(t) / 2, t);
    }
}

void GraphView::drawCountScale() {
    const std::vector<std::string> labels = graphCountLabels(h_);
    for (int i = 0; i <= 5; ++i) {
        const double b = 200.0 * i;
        c_.line(-15, b, 0, b);
        c_.line(0, b, 1000, b, 1, true);
        const std::string& t = labels[static_cast<size_t>(i)];
        const double w = c_.textWidth(t);
        const double half = c_.textHeight(t) / 2;
        c_.fillBox(kGraphLeft, b - half - 2, kCountEraseRight, b + half + 2, kErase);
        // A number too wide for the room left of the axis starts at the
        // area's edge instead of losing its leading digits.
        const double left = std::max(kGraphLeft, kCountLabelRight - w);
        c_.text(left, b + half, t);
    }
}

void GraphView::drawBar(int bin) {
    c_.fillBox(barLeft(bin), 5, barRight(bin), 1000, kErase);
    c_.fillBox(barLeft(bin), 0, barRight(bin), h_.height(h_.count(bin)), kBar);
}

Histogram::Outcome GraphView::reading(const std::string& text) {
    const Histogram::Outcome out = h_.add(readings::readingValue(text, readings::ValueRule::Graph));
    switch (out.kind) {
    case Histogram::Kind::NoValue:
        break;
    case Histogram::Kind::Under:
        outOfRange(under_);
        break;
    case Histogram::Kind::Over:
        outOfRange(over_);
        break;
    case Histogram::Kind::Counted:
        // The arrows go, and a flip still due for them with them: it would
        // bring an arrow back after this reading in range.
        for (Arrow* a : {&under_, &over_}) {
            eraseArrow(*a);
            a->again = false;
        }
        if (out.rescaled) {
            for (int i = 0; i < kBins; ++i)
                drawBar(i);
            drawCountScale();
        } else {
            c_.fillBox(barLeft(out.bin), h_.height(out.count - 1), barRight(out.bin),
                       h_.height(out.count), kBar);
        }
        break;
    }
    return out;
}

void GraphView::outOfRange(Arrow& a) {
    if (a.timer) {
        a.again = true;
        return;
    }
    flip(a);
    a.timer = pump_.schedule(kBlinkMs, [this, &a] { blinkDue(a); });
}

void GraphView::blinkDue(Arrow& a) {
    a.timer = 0;
    if (!a.again) return;
    a.again = false;
    flip(a);
    a.timer = pump_.schedule(kBlinkMs, [this, &a] { blinkDue(a); });
}

void GraphView::flip(Arrow& a) {
    const bool shown = a.under ? h_.flipUnder() : h_.flipOver();
    if (shown) {
        c_.text(a.left, kArrowTop, a.text);
        a.inked = true;
    } else {
        eraseArrow(a);
    }
}

void GraphView::eraseArrow(Arrow& a) {
    // Nothing to erase where nothing was printed (the common case: every
    // reading in range erases both places).
    if (!a.inked) return;
    a.inked = false;
    // The arrow's own box, down to just above the value labels under the
    // bin axis (which it must not take with it).
    const double labelTop = kValueLabelY + c_.textHeight(a.text) / 2;
    c_.fillBox(a.left, kArrowTop - 2, a.left + c_.textWidth(a.text), labelTop + 1, kErase);
}

} // namespace readings
