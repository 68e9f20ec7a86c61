#include "readings/ReadingFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace readings {

namespace {

bool isBlank(char c) {
    return c == ' ';
}

// Stops the stripping: a blank, a sign, a point or a digit.
bool keepsLeading(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < '+') return isBlank(c);
    if (u > '9') return false;
    return c != '/' && c != ',';
}

bool onlyBlanks(const std::string& s) {
    for (char c : s)
        if (!isBlank(c)) return false;
    return true;
}

bool skipped(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}
bool digit(char c) {
    return c >= '0' && c <= '9';
}

// The leading number of `s` as C reads it ("-12.5e3"): an optional sign,
// digits with at most one point, an exponent when it has digits; blanks,
// tabs and line feeds are skipped wherever they stand. Empty when it has no
// digits.
std::string leadingNumeral(const std::string& s) {
    std::string text;
    size_t i = 0;
    auto next = [&]() -> char {
        while (i < s.size() && skipped(s[i]))
            ++i;
        return i < s.size() ? s[i] : '\0';
    };
    char c = next();
    if (c == '+' || c == '-') {
        text += c;
        ++i;
        c = next();
    }
    bool digits = false;
    bool point = false;
    for (;; c = next()) {
        if (digit(c)) {
            text += c;
            digits = true;
        } else if (c == '.' && !point) {
            text += c;
            point = true;
        } else {
            break;
        }
        ++i;
    }
    if (!digits) return {};
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
        std::string exponent = "e";
        ++i;
        c = next();
        if (c == '+' || c == '-') {
            exponent += c;
            ++i;
            c = next();
        }
        bool expDigits = false;
        for (; digit(c); c = next()) {
            exponent += c;
            expDigits = true;
            ++i;
        }
        if (expDigits) text += exponent;
    }
    return text;
}

// The leading number of `s` as a single-precision number; no digits read
// as 0.
float leadingNumber(const std::string& s) {
    const std::string text = leadingNumeral(s);
    if (text.empty()) return 0.0f;
    // Beyond the range of a single-precision number: its largest value.
    const double v = std::strtod(text.c_str(), nullptr);
    const double limit = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(v, -limit, limit));
}

// A numeral as leadingNumeral() gives it, written as a plain decimal number
// with exactly its digits: "-", the whole part without leading zeros (at
// least "0"), the fraction without trailing zeros (no point when none is
// left); an exponent moves the point. An empty numeral is 0.
std::string exactDecimal(const std::string& numeral) {
    if (numeral.empty()) return "0";
    size_t i = 0;
    const bool negative = numeral[0] == '-';
    if (numeral[0] == '+' || numeral[0] == '-') ++i;
    std::string digits;
    long long point = -1; // digits before the point
    for (; i < numeral.size() && numeral[i] != 'e'; ++i) {
        if (numeral[i] == '.')
            point = static_cast<long long>(digits.size());
        else
            digits += numeral[i];
    }
    if (point < 0) point = static_cast<long long>(digits.size());
    if (i < numeral.size()) {
        // The exponent's digits, held to a range no reading comes near.
        ++i;
        const bool down = i < numeral.size() && numeral[i] == '-';
        if (i < numeral.size() && (numeral[i] == '+' || numeral[i] == '-')) ++i;
        long long e = 0;
        for (; i < numeral.size(); ++i)
            e = std::min<long long>(e * 10 + (numeral[i] - '0'), 1'000'000'000);
        point += down ? -e : e;
    }
    const size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return negative ? "-0" : "0";
    point -= static_cast<long long>(first);
    digits.erase(0, first);
    digits.erase(digits.find_last_not_of('0') + 1);
    const auto count = static_cast<long long>(digits.size());
    std::string text = negative ? "-" : "";
    // Within reach of any reading, the number is written out in full; an
    // exponent far beyond it keeps the digits with the exponent instead.
    constexpr long long kWrittenOut = 64;
    if (point > kWrittenOut || point < -kWrittenOut) {
        text += digits.substr(0, 1);
        if (count > 1) text += "." + digits.substr(1);
        return text + "e" + std::to_string(point - 1);
    }
    if (point <= 0) return text + "0." + std::string(static_cast<size_t>(-point), '0') + digits;
    if (point >= count) return text + digits + std::string(static_cast<size_t>(point - count), '0');
    return text + digits.substr(0, static_cast<size_t>(point)) + "." +
           digits.substr(static_cast<size_t>(point));
}

// Where the number of a reading starts after its leading junk; none when
// the window's rule gives it no value.
std::optional<size_t> numberStart(const std::string& reading, ValueRule rule) {
    for (size_t from = 0;; ++from) {
        const std::string rest = reading.substr(from);
        if (rule == ValueRule::Plot && onlyBlanks(rest)) return std::nullopt;
        if (rest.empty()) return std::nullopt;
        if (keepsLeading(rest[0])) return from;
    }
}

// Drops a minus sign in front of a text that is all zeros ("-0.00").
std::string noNegativeZero(std::string text) {
    if (!text.empty() && text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos)
        text.erase(0, 1);
    return text;
}

// `value` printed by `format` (one precision, one number) in full, however
// many digits it takes: the largest real number has 309 before the point.
std::string printed(const char* format, int precision, double value) {
    const int size = std::snprintf(nullptr, 0, format, precision, value);
    if (size <= 0) return {};
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, precision, value);
    text.pop_back();
    return text;
}

} // namespace

std::optional<float> readingValue(const std::string& reading, ValueRule rule) {
    const std::optional<size_t> from = numberStart(reading, rule);
    if (!from) return std::nullopt;
    return leadingNumber(reading.substr(*from));
}

std::optional<std::string> readingValueText(const std::string& reading, ValueRule rule) {
    const std::optional<size_t> from = numberStart(reading, rule);
    if (!from) return std::nullopt;
    return exactDecimal(leadingNumeral(reading.substr(*from)));
}

int scaleDecimals(const std::string& midScaleText, const std::string& smallDivisionText) {
    auto afterPoint = [](const std::string& text) {
        const size_t first = text.find_first_not_of(' ');
        if (first == std::string::npos) return 0;
        const size_t last = text.find_last_not_of(' ');
        const std::string trimmed = text.substr(first, last - first + 1);
        const size_t point = trimmed.find('.');
        return point == std::string::npos ? 0 : static_cast<int>(trimmed.size() - point - 1);
    };
    const int n = std::max(afterPoint(midScaleText), afterPoint(smallDivisionText));
    return std::min(n, 6);
}

std::string scaleFormat(double value, int decimals) {
    if (decimals < 0) decimals = 0;
    std::string text = noNegativeZero(printed("%.*f", decimals, value));
    if (decimals == 0) text += '.';
    return text;
}

std::string timeFormat(double seconds) {
    std::string text = printed("%.*f", 6, seconds);
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    const size_t digitsFrom = (!text.empty() && text[0] == '-') ? 1 : 0;
    // No leading zero before the point.
    if (text.compare(digitsFrom, 2, "0.") == 0) text.erase(digitsFrom, 1);
    if (text == "." || text == "-.") return "0";
    return text;
}

std::string fitLabel(double value, std::string plain, int decimals, std::size_t room) {
    if (plain.size() <= room || !std::isfinite(value)) return plain;
    const double near =
        std::max(0.5 * std::pow(10.0, -decimals), std::ldexp(std::fabs(value), -51));
    for (int digits = 0; digits <= 16; ++digits) {
        const std::string text = printed("%.*E", digits, value);
        if (std::fabs(std::strtod(text.c_str(), nullptr) - value) > near) continue;
        return text.size() < plain.size() ? text : plain;
    }
    return plain;
}

std::string countFormat(double count) {
    return noNegativeZero(printed("%.*f", 0, count));
}

} // namespace readings
