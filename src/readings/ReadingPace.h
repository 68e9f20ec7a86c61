#pragma once

// When a meter's continuous output counts as stopped: no reading for five
// of its reading periods, as measured since its output was (last) started,
// and never less than 2 s (a busy computer may read late); 10 s until it
// has shown its pace; or, when the operator chose one, that time. meterctl
// capture ends at a stall, meterctl watch looks for the meter again.

#include <algorithm>
#include <cstdint>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string>

namespace readings {

class ReadingPace {
  public:
    // Until the meter has shown its pace, a reading is waited for this long.
    static constexpr std::int64_t kFirstReadingsUs = 10'000'000;
    // A stall is that many of the meter's reading periods without a reading ...
    static constexpr std::int64_t kStallPeriods = 5;
    // ... and never less than this.
    static constexpr std::int64_t kStallFloorUs = 2'000'000;

    // `chosenUs`: a stall is that long without a reading, whatever the pace.
    explicit ReadingPace(std::optional<std::int64_t> chosenUs = std::nullopt)
        : chosenUs_(chosenUs) {}

    // The output was (re)started at `nowUs`: a gap in the link is no reading
    // period, so the pace is measured afresh.
    void started(std::int64_t nowUs) {
        sinceUs_ = nowUs;
        sinceReadings_ = 0;
    }
    void reading(std::int64_t nowUs) {
        lastUs_ = nowUs;
        if (sinceReadings_++ == 0) firstUs_ = nowUs;
    }

    // How long without a reading is a stall, at the pace measured so far.
    std::int64_t stallUs() const {
        if (chosenUs_) return *chosenUs_;
        if (sinceReadings_ < 2) return kFirstReadingsUs;
        return std::max(kStallFloorUs, kStallPeriods * (lastUs_ - firstUs_) / (sinceReadings_ - 1));
    }
    // The output counts as stopped from this time on, unless a reading comes.
    std::int64_t stallAtUs() const { return (sinceReadings_ > 0 ? lastUs_ : sinceUs_) + stallUs(); }

    // "the meter stopped sending: no reading for 2.5 s"
    std::string stalledWords() const {
        std::ostringstream t;
        t << "the meter stopped sending: no reading for " << std::setprecision(3)
          << double(stallUs()) / 1e6 << " s";
        return t.str();
    }

  private:
    std::optional<std::int64_t> chosenUs_;
    std::int64_t sinceUs_ = 0; // when the output was (last) started
    long sinceReadings_ = 0;   // readings since then
    std::int64_t firstUs_ = 0; // the first of them
    std::int64_t lastUs_ = 0;  // the last reading
};

} // namespace readings
