// The console's rules on a typed line and the meter's answer: a range's
// listing writes only cells of the table and tells exactly how many
// locations it left out; a named table is chosen only when every location
// has an entry in the cell map; Skip and Show numbers are two upper-case
// hex digits of the number typed, and nothing else is taken.

#include "FuzzCheck.h"
#include "console/ConsoleRules.h"
#include "session/ConsoleState.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>

using namespace session;

namespace {

// The decimal number a Skip or Show box holds, by hand: blanks around
// digits, 0-255.
std::optional<int> typedNumber(const std::string& t) {
    const auto first = t.find_first_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    const auto last = t.find_last_not_of(' ');
    int v = 0;
    for (std::size_t i = first; i <= last; ++i) {
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
        v = v * 10 + (t[i] - '0');
        if (v > 255) return std::nullopt;
    }
    return v;
}

bool hex(const std::string& s) {
    return s.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const console::Range r = console::rangeOf(line);
    FUZZ_CHECK(r.high >= 0 && r.high <= 0xFF);
    const int count = r.high - r.low + 1;

    static const Family families[] = {Family::Dpm, Family::WeightMeter, Family::Counter,
                                      Family::Handheld};
    constexpr int kMapEntries = static_cast<int>(std::tuple_size_v<CellMap>);
    for (const Family f : families) {
        const console::XPlan plan = console::planX(f, r.high, r.low);
        if (plan.show != console::XShow::NamedTable) continue;
        for (int a = r.high; a >= r.low; --a) {
            const int entry = a - plan.nameOffset;
            FUZZ_CHECK(entry >= 0 && entry < kMapEntries);
        }
    }

    CellTable t;
    const int byteLeftOut = console::ShowByteList(t, r.high, r.low, line);
    const int hiLoLeftOut = console::ShowHiLoList(t, r.high, r.low, line);
    FUZZ_CHECK(byteLeftOut == std::max(0, count - console::kByteListPlaces));
    FUZZ_CHECK(hiLoLeftOut == std::max(0, count - console::kHiLoListPlaces));
    for (const auto& column : t.text)
        for (const auto& cell : column)
            FUZZ_CHECK(cell.size() <= 18);

    const auto number = console::maskNumberHex(line);
    const auto expected = typedNumber(line);
    FUZZ_CHECK(number.has_value() == expected.has_value());
    static const char digits[] = "0123456789ABCDEF";
    if (number) {
        const std::string hex = {digits[*expected / 16], digits[*expected % 16]};
        FUZZ_CHECK(*number == hex);
    }
    if (console::isMaskCharacter(line)) FUZZ_CHECK(line.size() == 2 && hex(line));
    if (console::isMaskRecord(line)) {
        FUZZ_CHECK(line.size() == 8 && hex(line));
        ConsoleState c;
        (void)console::showMaskParams(c, line);
    }
    (void)console::modeHelpLines(line);
    return 0;
}
