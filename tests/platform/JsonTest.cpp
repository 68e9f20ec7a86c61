// Texts in JSON: every byte from the meter gets through as a character.

#include "platform/Json.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

TEST(Json, StringsCarryEveryByte) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"DPM", "\"DPM\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {std::string("\r\n\0", 3), "\"\\u000D\\u000A\\u0000\""},
        {"\xB0"
         "C",
         "\"\\u00B0C\""}, // Latin-1: the byte is the character
        {"\x7F", "\"\\u007F\""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(platform::jsonString(in), out) << in;
}

} // namespace
