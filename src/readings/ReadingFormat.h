#pragma once

// How the reading windows turn a reading's text into a number, and how the
// Plot and Graph write the numbers of their axes. Pure functions, no state.

#include <cstddef>
#include <optional>
#include <string>

namespace readings {

// Which window takes the value: they differ only for readings that hold
// nothing but blanks after their leading junk.
enum class ValueRule {
    Plot,  // empty or only blanks (before or after stripping): no value
    Graph, // only blanks parse as 0; empty (before or after stripping): no value
};

// The numeric value of a reading. Leading characters are stripped while
// they are not a blank, "+", "-", "." or a digit; then the leading number
// is read: blanks, tabs and line feeds are skipped wherever they stand, an
// optional sign, digits with at most one decimal point, an optional
// exponent (E or D, optional sign, digits). No digits read as 0.
//   " +1 2.5X" -> 12.5   "#-3.0" -> -3   "*" -> no value
//   "AB  " -> Plot: no value, Graph: 0
std::optional<float> readingValue(const std::string& reading, ValueRule rule);

// The same value as the reading's own digits give it, for a record of the
// readings (a single-precision number keeps only about seven digits): "-",
// the whole part without leading zeros, the fraction without trailing zeros
// (and no point when none is left); an exponent moves the point.
//   "+98765431" -> "98765431"   "+00012.30" -> "12.3"   "-0001.25" -> "-1.25"
//   " +1 2.5X" -> "12.5"   "1.5E2" -> "150"   "+." -> "0"   "*" -> no value
std::optional<std::string> readingValueText(const std::string& reading, ValueRule rule);

// Digits after the point in the value labels: the larger of the number of
// characters after the first "." of the trimmed mid-scale text and of the
// trimmed small-division text (0 for a text without "."), at most 6.
//   ("100", "0.25") -> 2
int scaleDecimals(const std::string& midScaleText, const std::string& smallDivisionText);

// Value label, format "0." followed by `decimals` zeros: at least one digit
// before the point, exactly `decimals` after it, rounded; the point is always
// written.  (99.5, 2) -> "99.50"   (12, 0) -> "12."   (-5, 0) -> "-5."
std::string scaleFormat(double value, int decimals);

// A label for `value` in a place of `room` characters: `plain` (its text in
// the label's own format, `decimals` after the point) when it fits; otherwise
// "1E+308", "2.5E+307", with as few digits as keep it true (within half of the
// label's last place, or within what the real number itself holds), when that
// is shorter. A typed 1e308 would otherwise print 309 digits across a picture.
std::string fitLabel(double value, std::string plain, int decimals, std::size_t room);

// Time label, format "######.######": no leading zero, at most six decimals,
// trailing zeros dropped, the point always written; 0 is written "0".
//   0.5 -> ".5"   2 -> "2."   12.25 -> "12.25"   0 -> "0"
std::string timeFormat(double seconds);

// Count label, format "#####0": a whole number, rounded, at least one digit.
//   0 -> "0"   7.6 -> "8"
std::string countFormat(double count);

} // namespace readings
