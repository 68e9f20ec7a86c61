// Values and labels of the reading windows: any reading yields a value or
// none, never a NaN, and any text or value the operator or meter gives
// makes a scale that holds its promises (bin width never 0, positive top,
// NaN in no bin, every finite value in a bin or over/under range), and
// labels of bounded length in their format.

#include "FuzzCheck.h"
#include "readings/Histogram.h"
#include "readings/PlotScale.h"
#include "readings/ReadingFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The formats write every digit: a sign, the 309 digits of the largest
// real number, the point and six decimals at the most.
constexpr std::size_t kLongestPlain = 1 + 309 + 1 + 6;
// What a label place shows at the most: its own room, or the short form
// with all 17 digits a real number holds ("-1.2345678901234567E+308").
constexpr std::size_t kLabelRoom = 12;
constexpr std::size_t kLongestShort = 24;

void checkLabels(double v, int decimals) {
    const std::string scale = readings::scaleFormat(v, decimals);
    const std::string time = readings::timeFormat(v);
    const std::string count = readings::countFormat(v);
    FUZZ_CHECK(scale.size() <= kLongestPlain && time.size() <= kLongestPlain);
    FUZZ_CHECK(count.size() <= kLongestPlain);
    for (const std::string& plain : {scale, time, count}) {
        const std::string shown = readings::fitLabel(v, plain, decimals, kLabelRoom);
        FUZZ_CHECK(shown.size() <= std::max(kLabelRoom, kLongestShort));
        // Short and true: it reads back within what the real number holds.
        if (std::isfinite(v) && shown != plain)
            FUZZ_CHECK(std::fabs(std::strtod(shown.c_str(), nullptr) - v) <=
                       std::max(0.5 * std::pow(10.0, -decimals), std::ldexp(std::fabs(v), -51)));
    }
    if (!std::isfinite(v) || std::fabs(v) >= 1e15) return;
    // In range: the formats' own shapes.
    const auto point = scale.find('.');
    FUZZ_CHECK(point != std::string::npos && point > 0);
    FUZZ_CHECK(scale.size() - point - 1 == static_cast<std::size_t>(decimals));
    FUZZ_CHECK(scale.find_first_not_of("-0123456789.") == std::string::npos);
    FUZZ_CHECK(count.find_first_not_of("-0123456789") == std::string::npos && !count.empty());
    FUZZ_CHECK(time == "0" || time.find('.') != std::string::npos);
    if (time != "0") FUZZ_CHECK(time.size() - time.find('.') - 1 <= 6);
    FUZZ_CHECK(time.rfind("0.", 0) != 0 && time.rfind("-0.", 0) != 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    double raw;
    std::memcpy(&raw, data, sizeof raw);
    // The rest: a reading and three entry texts, cut at line feeds.
    std::vector<std::string> texts(4);
    std::size_t field = 0;
    for (std::size_t i = 8; i < size; ++i) {
        if (data[i] == '\n' && field + 1 < texts.size())
            ++field;
        else
            texts[field] += static_cast<char>(data[i]);
    }

    for (auto rule : {readings::ValueRule::Plot, readings::ValueRule::Graph}) {
        const auto v = readings::readingValue(texts[0], rule);
        if (v) FUZZ_CHECK(!std::isnan(*v));
    }
    const auto value = readings::readingValue(texts[0], readings::ValueRule::Graph);

    const int decimals = readings::scaleDecimals(texts[1], texts[2]);
    FUZZ_CHECK(decimals >= 0 && decimals <= 6);
    for (double v : {raw, value ? double(*value) : 0.0})
        checkLabels(v, decimals);

    const auto g = readings::graphScaleFromTexts(texts[1], texts[2], texts[3]);
    FUZZ_CHECK(g.small != 0 && g.initialCount > 0);
    for (double v : {raw, value ? double(*value) : 0.0, std::nan("")}) {
        const auto bin = readings::graphBin(v, g.mid, g.small);
        if (std::isnan(v)) FUZZ_CHECK(!bin);
        if (std::isfinite(v) && std::isfinite(g.mid) && std::isfinite(g.small) &&
            std::isfinite(v - g.mid) && std::isfinite((v - g.mid) / g.small))
            FUZZ_CHECK(bin.has_value());
        if (bin) FUZZ_CHECK(*bin >= readings::kUnderRange && *bin <= readings::kOverRange);
    }
    readings::Histogram h;
    h.start(g);
    for (int i = 0; i < 3; ++i) {
        const auto out = h.add(i == 0 ? std::optional<double>(raw) : std::optional<double>(value));
        if (out.kind == readings::Histogram::Kind::Counted) {
            FUZZ_CHECK(out.bin >= 0 && out.bin < readings::kBins);
            FUZZ_CHECK(out.count >= 1 && h.count(out.bin) == out.count);
            FUZZ_CHECK(!(h.scale() < out.count));
        }
        FUZZ_CHECK(h.scale() > 0);
    }

    const auto p = readings::plotScaleFromTexts(texts[1], texts[2], texts[3]);
    FUZZ_CHECK(p.small != 0 && p.seconds > 0);
    // Any value lands somewhere, saturating rather than overflowing.
    (void)readings::plotValueY(raw, p);
    if (value) (void)readings::plotValueY(*value, p);
    std::int64_t ms;
    std::memcpy(&ms, data, sizeof ms);
    (void)readings::plotTimeX(ms, p.seconds);
    return 0;
}
