/*
 * Table tests for the protocol helpers: address forms, base-36 count characters, leading hex and
 * decimal reading, half-to-even rounding with an int16 clamp, reading operator-typed numbers,
 * two-digit hex, and the address-1 conflict message.
 */
#include "link/Protocol.h"

#include <gtest/gtest.h>

using namespace meterlink;

TEST(AddressForms, CommandCharacterAndShownForm) {
    struct Case {
        long n;
        int number;
        const char* command;
        const char* shown;
    };
    // The number is taken modulo 32 (37 gives 5, -1 gives 31). The command character is 0-9 and
    // then letters from A at 10 (20 gives K). The shown form is a hex digit, with 16 taken off and
    // a dot added from 16 upwards (26 gives "A.").
    const Case cases[] = {
        {0, 0, "0", "0"},    {9, 9, "9", "9"},    {10, 10, "A", "A"},  {15, 15, "F", "F"},
        {16, 16, "G", "0."}, {20, 20, "K", "4."}, {25, 25, "P", "9."}, {26, 26, "Q", "A."},
        {31, 31, "V", "F."}, {37, 5, "5", "5"},   {32, 0, "0", "0"},   {-1, 31, "V", "F."},
    };
    for (const auto& c : cases) {
        const AddressForms f = addressForms(c.n);
        EXPECT_EQ(f.number, c.number) << c.n;
        EXPECT_EQ(f.command, c.command) << c.n;
        EXPECT_EQ(f.shown, c.shown) << c.n;
    }
}

TEST(CountCharacter, BothWays) {
    // 0-9 and then A-Z stand for 0 to 35, both ways.
    const std::pair<char, int> cases[] = {{'0', 0},  {'1', 1},  {'9', 9},  {'A', 10},
                                          {'F', 15}, {'L', 21}, {'T', 29}, {'U', 30},
                                          {'W', 32}, {'X', 33}, {'Z', 35}};
    for (auto [ch, n] : cases) {
        EXPECT_EQ(countFromChar(ch), n) << ch;
        EXPECT_EQ(countChar(n), ch) << n;
    }
}

TEST(NumberTexts, LeadingDigitsOnly) {
    // Reading stops at the first character that is not a hex digit, in either case, so "1G" gives
    // 1 and "G1" or a leading NUL gives 0.
    EXPECT_EQ(hexValue("2103"), 0x2103);
    EXPECT_EQ(hexValue("8c"), 0x8C);
    EXPECT_EQ(hexValue("1G"), 1);
    EXPECT_EQ(hexValue("G1"), 0);
    EXPECT_EQ(hexValue(""), 0);
    EXPECT_EQ(hexValue(std::string("\0"
                                   "12",
                                   3)),
              0);
    EXPECT_GT(hexValue(std::string(200, 'F')), 0); // a long run does not overflow into garbage
    EXPECT_EQ(leadingDecimal("12x"), 12);
    EXPECT_EQ(leadingDecimal("x12"), 0);
    EXPECT_EQ(leadingDecimal("07"), 7);
}

TEST(Rounding, HalvesGoToEven) {
    // Halves go to the nearest even number, negatives included (-1.5 gives -2). 600 baud's 16.67
    // gives 17.
    const std::pair<double, long> cases[] = {{0.5, 0},           {1.5, 2},    {2.5, 2},
                                             {3.5, 4},           {-0.5, 0},   {-1.5, -2},
                                             {16.67, 17},        {33.33, 33}, {10000.0 / 600, 17},
                                             {10000.0 / 1200, 8}};
    for (auto [x, r] : cases)
        EXPECT_EQ(roundHalfEven(x), r) << x;
    // toInt16 clamps to the int16 range and rounds like roundHalfEven, so 2.5 gives 2.
    EXPECT_EQ(toInt16(40000.0), 32767);
    EXPECT_EQ(toInt16(-40000.0), -32768);
    EXPECT_EQ(toInt16(2.5), 2);
}

TEST(NumericValue, ReadsLikeTheOperatorWrote) {
    // Blanks anywhere are skipped and D works as an exponent letter like E. Reading stops at a
    // second dot or at trailing text, a bare E is dropped, and an overflowing 1E999 gives 0.
    const std::pair<const char*, double> cases[] = {
        {"123", 123},   {" 1 2 3", 123},  {"-12.5", -12.5}, {"+0.25", 0.25},
        {"1.5E2", 150}, {"1.5e-1", 0.15}, {"2D3", 2000},    {"-3.2d1", -32},
        {"1.2.3", 1.2}, {"abc", 0},       {"", 0},          {"12abc", 12},
        {".5", 0.5},    {"1E", 1},        {"-", 0},         {" - 4 . 5", -4.5},
        {"1E999", 0},
    };
    for (auto [text, v] : cases)
        EXPECT_DOUBLE_EQ(numericValue(text), v) << text;
}

TEST(Hex2, TwoUpperCaseDigits) {
    EXPECT_EQ(hex2(0x0C), "0C");
    EXPECT_EQ(hex2(0xAB), "AB");
    // Only the low byte is kept, so 0x1FF gives "FF".
    EXPECT_EQ(hex2(0x1FF), "FF");
}

// The commands fixed at address 1 would reach another meter only on a
// shared bus whose connected meter has another address; the message says
// which meter, in the address form the operator knows.
TEST(ImageAddress, ConflictOnlyOnASharedBusAtAnotherAddress) {
    // No conflict off a bus (first argument false) or when the connected meter is itself at "1".
    EXPECT_EQ(imageAddressConflict(false, "0"), "");
    EXPECT_EQ(imageAddressConflict(false, "2"), "");
    EXPECT_EQ(imageAddressConflict(true, "1"), "");
    const struct {
        const char* addr;
        const char* shown;
    } cases[] = {{"0", "0"}, {"2", "2"}, {"F", "F"}, {"G", "0."}, {"V", "F."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.addr);
        EXPECT_EQ(imageAddressConflict(true, c.addr),
                  std::string("This command always goes to address 1: on this RS-485 bus it "
                              "would reach the meter at address 1, not the connected meter at "
                              "address ") +
                      c.shown + ".\n\nNothing was sent.");
    }
}
