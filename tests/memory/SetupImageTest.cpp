/*
 * Tests GetBits and SetBits, which treat a setup image as text holding two hex digits per byte. A
 * position counts from one and names the first of the byte's two characters. GetBits reads a bit
 * field, from its high bit to its low bit, out of that byte and reads zero where the byte lies
 * past the text. SetBits writes a field back in upper-case digits and never changes the text's
 * length. The MemoryState overloads do the same on the session's SetupImage.
 */
#include "memory/SetupImage.h"
#include "session/MemoryState.h"

#include <gtest/gtest.h>

using namespace memory;
using namespace session;

namespace {

// An image whose byte at 45 is A5 and whose bytes at 121 and 123 are 02 and 01.
std::string sampleImage() {
    std::string image(128, '0');
    image.replace(44, 2, "A5");
    image.replace(120, 4, "0201");
    return image;
}

TEST(GetBits, ReadsFieldsOfOneByte) {
    const std::string image = sampleImage();
    struct Case {
        int high, low, position, expected;
    } cases[] = {
        {7, 0, 121, 2}, {7, 0, 123, 1}, {7, 7, 45, 1}, {5, 5, 45, 1},
        {4, 4, 45, 0},  {7, 4, 45, 10}, {3, 0, 45, 5}, {7, 0, 45, 0xA5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetBits(image, c.high, c.low, c.position), c.expected)
            << "bits " << c.high << "-" << c.low << " at " << c.position;
}

TEST(GetBits, PositionsBeyondTheImageReadZero) {
    EXPECT_EQ(GetBits(std::string(), 7, 0, 1), 0);
    EXPECT_EQ(GetBits(std::string(), 5, 5, 123), 0);
    const std::string image(120, 'F'); // a setup whose second read failed
    EXPECT_EQ(GetBits(image, 7, 0, 121), 0);
    EXPECT_EQ(GetBits(image, 7, 0, 237), 0);
    // The last byte of a 119-character text has one digit left.
    EXPECT_EQ(GetBits(std::string(119, 'F'), 7, 0, 119), 0x0F);
}

TEST(SetBits, ChangesOnlyTheFieldInUpperCaseTwoDigits) {
    struct Case {
        int high, low, position, value;
        const char* before;
        const char* after;
    } cases[] = {
        {7, 0, 123, 1, "C7", "01"}, {5, 5, 45, 0, "A5", "85"},    {3, 0, 45, 15, "A5", "AF"},
        {7, 4, 45, 0, "a5", "05"},  {7, 0, 45, 0xFE, "00", "FE"},
    };
    for (const Case& c : cases) {
        std::string image = sampleImage();
        // The position is one-based, so the byte's two characters start at index position - 1.
        image.replace(size_t(c.position - 1), 2, c.before);
        std::string expected = image;
        expected.replace(size_t(c.position - 1), 2, c.after);
        SetBits(image, c.high, c.low, c.position, c.value);
        EXPECT_EQ(image, expected) << c.before << " -> " << c.after;
    }
}

TEST(SetBits, NeverChangesTheLengthOfTheImage) {
    std::string empty;
    SetBits(empty, 7, 0, 123, 1);
    EXPECT_EQ(empty, "");
    std::string shortImage(123, '0');
    // Position 123 in a 123-character text leaves room for one digit only: the first digit of 2B
    // lands in the last character and the second digit is dropped.
    SetBits(shortImage, 7, 0, 123, 0x2B);
    EXPECT_EQ(shortImage.size(), 123u);
    EXPECT_EQ(shortImage.back(), '2');
}

TEST(SetBits, WorksOnTheSessionImage) {
    MemoryState m;
    m.SetupImage = sampleImage();
    SetBits(m, 7, 0, 123, 3);
    EXPECT_EQ(GetBits(m, 7, 0, 123), 3);
    EXPECT_EQ(m.SetupImage.substr(122, 2), "03");
}

} // namespace
