/*
 * Computes the signal's value at any moment from its kind (steady, ramp, sine or seeded noise),
 * keeps the largest value seen at each conversion since the last restart, and formats readings as
 * signed, zero-padded text. sample and peak replay the conversions between the last sample and
 * now, so the peak does not depend on how often they are called, except where long gaps are
 * sampled coarsely.
 */
#include "Measurement.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Hashes seed and slot into 32 bits, so each conversion's noise value comes out the same every
// time.
std::uint32_t mix(std::uint32_t a, std::uint32_t b) {
    std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u + (a << 6) + (a >> 2));
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

} // namespace

Measurement::Measurement(const Signal& signal, int conversionMs, std::uint32_t seed)
    : signal_(signal), conversionUs_(std::max(1, conversionMs) * 1000LL), seed_(seed) {}

double Measurement::valueAt(std::int64_t atUs) const {
    const double t = atUs / 1e6;
    const double period = signal_.periodS > 0 ? signal_.periodS : 1.0;
    switch (signal_.kind) {
    case Signal::Kind::Steady:
        return signal_.value;
    case Signal::Kind::Ramp: {
        // Rises from value−amplitude to value+amplitude over each period, then jumps back: value
        // 10, amplitude 2, period 4 s at t=1 s gives 9.
        const double phase = std::fmod(t, period) / period;
        return signal_.value - signal_.amplitude + 2 * signal_.amplitude * phase;
    }
    case Signal::Kind::Sine:
        return signal_.value + signal_.amplitude * std::sin(2 * kPi * t / period);
    case Signal::Kind::Noise: {
        // One value per conversion, the same whenever it is asked for.
        const auto slot = static_cast<std::uint32_t>(atUs / conversionUs_);
        // u lies in [0, 1), so the result stays within value ± amplitude.
        const double u = mix(seed_, slot) / 4294967296.0;
        return signal_.value + signal_.amplitude * (2 * u - 1);
    }
    }
    return signal_.value;
}

void Measurement::sample(std::int64_t atUs) {
    if (!peakValid_) {
        peak_ = valueAt(atUs);
        lastSampleUs_ = atUs;
        peakValid_ = true;
        return;
    }
    // An earlier or repeated time adds nothing.
    if (atUs <= lastSampleUs_) return;
    std::int64_t step = conversionUs_;
    const std::int64_t span = atUs - lastSampleUs_;
    // At most 20000 steps: with 1 ms conversions, a 60 s gap is checked every 3 ms.
    if (span / step > 20000) step = span / 20000; // a long unwatched stretch: sample it coarsely
    for (std::int64_t t = lastSampleUs_ + step; t < atUs; t += step)
        peak_ = std::max(peak_, valueAt(t));
    // The end point always counts, even when it falls between steps.
    peak_ = std::max(peak_, valueAt(atUs));
    lastSampleUs_ = atUs;
}

double Measurement::peak(std::int64_t atUs) {
    sample(atUs);
    return peak_;
}

void Measurement::restartPeak(std::int64_t atUs) {
    peak_ = valueAt(atUs);
    lastSampleUs_ = atUs;
}

std::string ReadingFormat::text(double value) const {
    const int d = decimals_;
    // Width 7 with 2 decimals: the sign, the point and the decimals leave 3 integer digits, as in
    // +123.45.
    int intDigits = width_ - 1 - (d > 0 ? d + 1 : 0);
    if (intDigits < 1) intDigits = 1;
    const double scale = std::pow(10.0, d);
    double scaled = std::round(std::fabs(value) * scale);
    // Unpadded readings are still held to what a whole number can carry.
    const double most = width_ > 0 ? std::pow(10.0, intDigits + d) - 1 : 1e15;
    // Values out of range are clamped: width 7, 2 decimals, 1234.5 becomes +999.99.
    if (scaled > most) scaled = most;
    const auto whole = static_cast<long long>(scaled / scale + 1e-9);
    const auto frac = static_cast<long long>(scaled - whole * scale + 0.5);
    // The sign is '+' unless the value is negative and does not round to zero, so −0.001 at 2
    // decimals gives +0.00.
    std::string text(1, value < 0 && scaled > 0 ? '-' : '+');
    std::string w = std::to_string(whole);
    text += std::string(std::max<int>(0, intDigits - static_cast<int>(w.size())), '0') + w;
    if (d > 0) {
        std::string f = std::to_string(frac);
        text += '.' + std::string(std::max<int>(0, d - static_cast<int>(f.size())), '0') + f;
    }
    return text;
}

} // namespace sim
