// Comparing a memory-image file with the meter's memory: where each word
// of the five blocks lives, and the names the memory maps give it.

#include "cli/ImageCompare.h"

#include <gtest/gtest.h>

using namespace session;

namespace {

using cli::Image;

// Five blocks of zeros, as long as the meter sends them.
Image zeros() {
    return {std::string(128, '0'), std::string(128, '0'), std::string(128, '0'),
            std::string(128, '0'), std::string(132, '0')};
}

// Puts `word` at `location` of an image.
void put(Image& image, int location, const std::string& word) {
    for (std::size_t b = 0; b < image.size(); ++b)
        for (std::size_t at = 0; at < image[b].size(); at += 4)
            if (cli::locationOf(b, at) == location) {
                image[b].replace(at, 4, word);
                return;
            }
    FAIL() << "no location " << location;
}

TEST(ImageCompare, EachWordOfTheFiveBlocksHasItsLocation) {
    struct Case {
        std::size_t block, digit;
        int location;
    };
    for (const Case c :
         {Case{0, 0, 0x1F}, Case{0, 124, 0x00}, Case{1, 0, 0x3F}, Case{1, 124, 0x20},
          Case{2, 0, 0x5F}, Case{3, 124, 0x60}, Case{4, 0, 0xA0}, Case{4, 128, 0x80}})
        EXPECT_EQ(cli::locationOf(c.block, c.digit), c.location) << c.block << "/" << c.digit;
}

TEST(ImageCompare, TheMapsNameTheDigitsThatDiffer) {
    struct Case {
        Family family;
        int board;
        int location;
        std::vector<int> digits;
        const char* names;
    };
    const std::vector<Case> cases = {
        // A word in two byte cells: the high byte above, the low byte below.
        {Family::Dpm, 1, 0x15, {2, 3}, "15L S/C TYPE"},
        {Family::Dpm, 1, 0x15, {1}, "15H CONFIG"},
        {Family::Dpm, 1, 0x15, {0, 3}, "15H CONFIG, 15L S/C TYPE"},
        // The input board chooses the calibration names.
        {Family::Dpm, 1, 0x1B, {3}, "1BL SPARE"},
        {Family::Dpm, 3, 0x1B, {3}, "1BL CAL3WGD1"},
        {Family::Dpm, 2, 0x1E, {0}, "1EH CALHGGD2"},
        {Family::WeightMeter, 1, 0x1C, {0}, "1CH TARE1"},
        {Family::Counter, 1, 0x1F, {0, 1, 2, 3}, "1FH CONFIG, 1FL SERCNF3"},
        // Read with a name offset: 6C-6D are named where the table shows them.
        {Family::Dpm, 1, 0x6D, {0}, "6DH VERSION"},
        // The custom-curve area is named by the custom-curve map.
        {Family::Dpm, 1, 0x45, {2}, "45L DA"},
        // Neither map names it.
        {Family::Dpm, 1, 0x7A, {0}, "location 7A"},
        {Family::Dpm, 1, 0x90, {3}, "location 90"},
        // A family without maps.
        {Family::Unknown, 1, 0x15, {3}, "location 15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names);
        EXPECT_EQ(cli::namesOf(c.family, c.board, c.location, c.digits), c.names);
    }
}

TEST(ImageCompare, ListsEveryDifferingWordLowestFirstWithTheMetersBoard) {
    Image file = zeros();
    Image meter = zeros();
    EXPECT_TRUE(cli::compareImages(file, meter, Family::Dpm).empty());

    put(meter, 0x90, "0001");
    put(meter, 0x1B, "0002");
    put(file, 0x15, "2400");
    put(meter, 0x15, "2440");
    put(file, 0x10, "0080"); // the file's own board word does not count
    put(meter, 0x10, "0080");
    // Lower case in a file is the same value.
    put(file, 0x20, "abcd");
    put(meter, 0x20, "ABCD");

    const auto d = cli::compareImages(file, meter, Family::Dpm);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].location, 0x15);
    EXPECT_EQ(d[0].names, "15L S/C TYPE");
    EXPECT_EQ(d[0].fileWord, "2400");
    EXPECT_EQ(d[0].meterWord, "2440");
    EXPECT_EQ(d[1].names, "1BL SPARE"); // board class 1 from the meter's location 10
    EXPECT_EQ(d[2].location, 0x90);
    EXPECT_EQ(d[2].names, "location 90");

    put(meter, 0x10, "0000"); // the meter says board class 3
    put(file, 0x10, "0000");
    EXPECT_EQ(cli::compareImages(file, meter, Family::Dpm)[1].names, "1BL CAL3WGD1");
}

} // namespace
