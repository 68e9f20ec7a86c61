#pragma once

// What the meter measures and how it writes it: the value of its signal at
// any moment, the peak it has seen since the last reset, and the reading
// text of a value.

#include "MeterConfig.h"

#include <cstdint>
#include <string>

namespace sim {

class Measurement {
  public:
    // `signal` stays the caller's (it may be changed between exchanges);
    // a measurement is taken every `conversionMs`.
    Measurement(const Signal& signal, int conversionMs, std::uint32_t seed);

    double valueAt(std::int64_t atUs) const;
    // Follows the signal up to `atUs`, one measurement per conversion.
    void sample(std::int64_t atUs);
    double peak(std::int64_t atUs);
    // The peak starts again from the value at `atUs`.
    void restartPeak(std::int64_t atUs);

  private:
    const Signal& signal_;
    std::int64_t conversionUs_;
    std::uint32_t seed_;
    double peak_ = 0;
    bool peakValid_ = false;
    std::int64_t lastSampleUs_ = 0;
};

// A reading's text: sign, then digits padded with zeros to `width`
// characters in all (0: as many digits as the value needs), `decimals`
// after the point.
class ReadingFormat {
  public:
    ReadingFormat(int width, int decimals) : width_(width), decimals_(decimals) {}
    int decimals() const { return decimals_; }
    std::string text(double value) const;

  private:
    int width_;
    int decimals_;
};

} // namespace sim
