#include "readings/ReadingFormat.h"

#include <gtest/gtest.h>

#include <optional>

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
