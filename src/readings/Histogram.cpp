#include "readings/Histogram.h"

#include "link/Protocol.h"

#include <cmath>

namespace readings {

using meterlink::numericValue;
using meterlink::roundHalfEven;

std::optional<int> graphBin(double value, double mid, double small) {
    const double m = (value - mid + kMidBin * small) / small;
    if (std::isnan(m)) return std::nullopt;
    // Decided on the real number first, so a reading of any size is placed
    // without converting it to an integer that cannot hold it. Halves round
    // to even: -0.5 belongs to bin 0 and 30.5 to bin 30.
    if (m < -0.5) return kUnderRange;
    if (m > kBins - 0.5) return kOverRange;
    const long bin = roundHalfEven(m);
    if (bin < 0) return kUnderRange;
    if (bin >= kBins) return kOverRange;
    return static_cast<int>(bin);
}

GraphScaleEntry graphScaleFromTexts(const std::string& midText, const std::string& smallText,
                                    const std::string& countText) {
    GraphScaleEntry e;
    e.mid = numericValue(midText);
    e.small = numericValue(smallText);
    if (e.small == 0) e.small = 1;
    e.initialCount = numericValue(countText);
    if (!(e.initialCount > 0)) e.initialCount = 1;
    return e;
}

void Histogram::start(const GraphScaleEntry& entry) {
    entry_ = entry;
    counts_.fill(0);
    scale_ = entry.initialCount;
    underShown_ = false;
    overShown_ = false;
}

Histogram::Outcome Histogram::add(std::optional<double> value) {
    Outcome out;
    if (!value) return out;
    const std::optional<int> bin = graphBin(*value, entry_.mid, entry_.small);
    if (!bin) return out;
    if (*bin == kUnderRange) {
        out.kind = Kind::Under;
        return out;
    }
    if (*bin == kOverRange) {
        out.kind = Kind::Over;
        return out;
    }
    out.kind = Kind::Counted;
    out.bin = *bin;
    double& c = counts_[static_cast<size_t>(*bin)];
    c += 1;
    out.count = c;
    // Doubling once is enough for a whole-number top; a fractional one may
    // need more before the bar fits under it.
    while (c > scale_) {
        scale_ *= 2;
        out.rescaled = true;
    }
    return out;
}

double Histogram::labelStep() const {
    return std::nearbyint(scale_ / 5.0);
}

} // namespace readings
