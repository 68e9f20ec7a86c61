#pragma once

// The arithmetic of the Graph window: 31 bins of equal width around a
// mid-scale value, the counts in them and the count axis that doubles as
// they grow. Graph units: bin m stands between x = 30m + 20 and 30m + 40,
// counts run from y = 0 to y = 1000.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace readings {

constexpr int kBins = 31;
constexpr int kMidBin = 15;

// The drawing area in graph units (y grows upward).
constexpr double kGraphLeft = -150;
constexpr double kGraphRight = 1000;
constexpr double kGraphTop = 1030;
constexpr double kGraphBottom = -80;

// What a bin index says about a reading.
constexpr int kUnderRange = -1;
constexpr int kOverRange = kBins;

// The bin of `value`: the one whose centre, mid + (m - 15) * small, is
// nearest (halves to the even bin); kUnderRange or kOverRange outside the 31
// bins, however far outside. A value that is not a number has no bin
// (nullopt).
std::optional<int> graphBin(double value, double mid, double small);

struct GraphScaleEntry {
    double mid = 0;
    double small = 1;        // bin width; never 0
    double initialCount = 1; // count at the top of the axis; always above 0
};

// The scale from the three entry boxes (leading numbers, blanks ignored).
// A bin width of 0 becomes 1; an initial count that is not above 0 (zero,
// blank, negative) becomes 1, as bars need a positive top to have a height.
GraphScaleEntry graphScaleFromTexts(const std::string& midText, const std::string& smallText,
                                    const std::string& countText);

// The counts and the count axis of one run.
class Histogram {
  public:
    void start(const GraphScaleEntry& entry);

    enum class Kind { NoValue, Under, Over, Counted };
    struct Outcome {
        Kind kind = Kind::NoValue;
        int bin = 0;           // the bin counted into
        double count = 0;      // its count now
        bool rescaled = false; // the count axis grew: every bar is to be redrawn
    };
    // One reading's value (nullopt: the reading had none; nothing counted).
    Outcome add(std::optional<double> value);

    double count(int bin) const { return counts_.at(static_cast<size_t>(bin)); }
    // Count at the top of the axis (y = 1000).
    double scale() const { return scale_; }
    // Height in graph units of a count.
    double height(double count) const { return count * 1000.0 / scale_; }
    // The count axis's labels are multiples of this (scale / 5, rounded
    // halves to even): a whole number, kept as a real number because the
    // axis may stand at any size a typed top gives it.
    double labelStep() const;
    const GraphScaleEntry& entry() const { return entry_; }

    // The blinking arrows: each flip says whether the arrow is now shown.
    bool flipUnder() { return underShown_ = !underShown_; }
    bool flipOver() { return overShown_ = !overShown_; }
    bool underShown() const { return underShown_; }
    bool overShown() const { return overShown_; }

  private:
    GraphScaleEntry entry_;
    std::array<double, kBins> counts_{};
    double scale_ = 1;
    bool underShown_ = false;
    bool overShown_ = false;
};

} // namespace readings
