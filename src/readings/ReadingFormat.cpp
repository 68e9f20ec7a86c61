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

// The leading number of `s`; blanks, tabs and line feeds are skipped
// wherever they stand.
float leadingNumber(const std::string& s) {
    std::string text; // sign, digits, point and exponent as C reads them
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
    if (!digits) return 0.0f;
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
    // Beyond the range of a single-precision number: its largest value.
    const double v = std::strtod(text.c_str(), nullptr);
    const double limit = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(v, -limit, limit));
}

// Drops a minus sign in front of a text that is all zeros ("-0.00").
std::string noNegativeZero(std::string text) {
    if (!text.empty() && text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos)
        text.erase(0, 1);
    return text;
}

} // namespace

std::optional<float> readingValue(const std::string& reading, ValueRule rule) {
    size_t from = 0;
    for (;;) {
        const std::string rest = reading.substr(from);
        if (rule == ValueRule::Plot && onlyBlanks(rest)) return std::nullopt;
        if (rest.empty()) return std::nullopt;
        if (keepsLeading(rest[0])) return leadingNumber(rest);
        ++from;
    }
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
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, value);
    std::string text = noNegativeZero(b);
    if (decimals == 0) text += '.';
    return text;
}

std::string timeFormat(double seconds) {
    char b[64];
    std::snprintf(b, sizeof b, "%.6f", seconds);
    std::string text = b;
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    const size_t digitsFrom = (!text.empty() && text[0] == '-') ? 1 : 0;
    // No leading zero before the point.
    if (text.compare(digitsFrom, 2, "0.") == 0) text.erase(digitsFrom, 1);
    if (text == "." || text == "-.") return "0";
    return text;
}

std::string countFormat(double count) {
    char b[64];
    std::snprintf(b, sizeof b, "%.0f", count);
    return noNegativeZero(b);
}

} // namespace readings
