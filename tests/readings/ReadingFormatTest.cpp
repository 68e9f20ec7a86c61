#include "readings/ReadingFormat.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using readings::readingValue;
using readings::ValueRule;

TEST(ReadingValue, TakesTheLeadingNumberAfterTheJunk) {
    struct Case {
        std::string reading;
        std::optional<float> plot;
        std::optional<float> graph;
    } cases[] = {
        {"+00012.3", 12.3f, 12.3f},
        {" +1 2.5X", 12.5f, 12.5f},
        {"#-3.0", -3.0f, -3.0f},
        {"*", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"AB  ", std::nullopt, 0.0f}, // letters, then blanks
        {"   ", std::nullopt, 0.0f},
        {"ABC", std::nullopt, std::nullopt},
        {"\n+12.3", 12.3f, 12.3f}, // a line feed left from CR-LF is stripped
        {"t+12.3p", 12.3f, 12.3f}, // markers
        {"/,-4", -4.0f, -4.0f},    // "/" and "," are stripped too
        {"1.5E2", 150.0f, 150.0f},
        {"-2.5d-1", -0.25f, -0.25f},
        {"1E+", 1.0f, 1.0f},   // an exponent without digits is no exponent
        {"1.2.3", 1.2f, 1.2f}, // one decimal point at most
        {"- 7", -7.0f, -7.0f}, // blanks skipped wherever they stand
        {"+\t1\n2", 12.0f, 12.0f},
        {"+.", 0.0f, 0.0f}, // no digits read as 0
        {"9E99", 3.4028235e38f, 3.4028235e38f},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.reading);
        EXPECT_EQ(readingValue(k.reading, ValueRule::Plot), k.plot);
        EXPECT_EQ(readingValue(k.reading, ValueRule::Graph), k.graph);
    }
}

// The value written into a record of the readings is the reading's own
// number, every digit of it: by the same rule as the windows' value, but
// never through a single-precision number.
TEST(ReadingValueText, KeepsEveryDigitTheReadingGives) {
    struct Case {
        std::string reading;
        std::optional<std::string> plot;
        std::optional<std::string> graph;
    } cases[] = {
        // Whole numbers beyond a float's seven digits.
        {"+98765431", "98765431", "98765431"},
        {"+16777217", "16777217", "16777217"},
        {"-123456789012", "-123456789012", "-123456789012"},
        // Decimals, leading and trailing zeros.
        {"+00012.3", "12.3", "12.3"},
        {"+0000.001", "0.001", "0.001"},
        {"+12345.678", "12345.678", "12345.678"},
        {"+00015.0", "15", "15"},
        {"+00100.50", "100.5", "100.5"},
        {".5", "0.5", "0.5"},
        {"+00000.0", "0", "0"},
        // Negative.
        {"-0001.25", "-1.25", "-1.25"},
        {"-9999999.9", "-9999999.9", "-9999999.9"},
        // Units, labels, markers and leading junk around the number.
        {"+00012.3 kg", "12.3", "12.3"},
        {"GROSS +1234.5 lb", "1234.5", "1234.5"},
        {"t+00012.3p", "12.3", "12.3"},
        {"\n+12.3", "12.3", "12.3"},
        {" +1 2.5X", "12.5", "12.5"},
        {"#-3.0", "-3", "-3"},
        {"/,-4", "-4", "-4"},
        {"12,5", "12", "12"},
        {"1.2.3", "1.2", "1.2"},
        // Exponents move the point.
        {"1.5E2", "150", "150"},
        {"-2.5d-1", "-0.25", "-0.25"},
        {"1.23456789E3", "1234.56789", "1234.56789"},
        {"1E+", "1", "1"},
        {"9E99", "9e99", "9e99"},
        // No value, or no digits.
        {"+.", "0", "0"},
        {"*", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"AB  ", std::nullopt, "0"},
        {"OVER", std::nullopt, std::nullopt},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.reading);
        EXPECT_EQ(readings::readingValueText(k.reading, ValueRule::Plot), k.plot);
        EXPECT_EQ(readings::readingValueText(k.reading, ValueRule::Graph), k.graph);
        // Where a float holds the number, it is the windows' value.
        if (k.plot && k.plot->size() <= 7 && k.plot->find('e') == std::string::npos) {
            EXPECT_EQ(std::stof(*k.plot), readingValue(k.reading, ValueRule::Plot));
        }
    }
}

TEST(LabelFormats, ScaleDecimalsComeFromTheLongerFraction) {
    EXPECT_EQ(readings::scaleDecimals("100", "0.25"), 2);
    EXPECT_EQ(readings::scaleDecimals("  12.5  ", "1"), 1);
    EXPECT_EQ(readings::scaleDecimals("100", "5"), 0);
    EXPECT_EQ(readings::scaleDecimals("1.2.3", ""), 3); // after the first point
    EXPECT_EQ(readings::scaleDecimals("0.123456789", "1"), 6);
    EXPECT_EQ(readings::scaleDecimals("         ", "         "), 0);
    EXPECT_EQ(readings::scaleDecimals("5.", "1"), 0);
}

TEST(LabelFormats, ScaleTimeAndCount) {
    struct Case {
        std::string got, want;
    } cases[] = {
        {readings::scaleFormat(99.5, 2), "99.50"},
        {readings::scaleFormat(100, 0), "100."},
        {readings::scaleFormat(12, 0), "12."},
        {readings::scaleFormat(-5, 0), "-5."},
        {readings::scaleFormat(0.25, 2), "0.25"},
        {readings::scaleFormat(-0.001, 2), "0.00"},
        {readings::scaleFormat(1.23456, 3), "1.235"},
        {readings::timeFormat(0), "0"},
        {readings::timeFormat(0.5), ".5"},
        {readings::timeFormat(2), "2."},
        {readings::timeFormat(12.25), "12.25"},
        {readings::timeFormat(1.0 / 3.0), ".333333"},
        {readings::timeFormat(0.0000001), "0"},
        {readings::timeFormat(600), "600."},
        {readings::countFormat(0), "0"},
        {readings::countFormat(7.6), "8"},
        {readings::countFormat(1024), "1024"},
        {readings::countFormat(-0.2), "0"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(k.got, k.want);
}
