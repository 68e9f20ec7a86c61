#include "console/ConsoleRules.h"
#include "session/ConsoleState.h"
#include "session/MemoryState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace session;

using namespace console;

namespace {

// An answer for `high` down to `low` in which every location's value is its
// own address: two digits a byte, or four a word ("hi" + "lo" = "HxLx").
std::string bytesFor(int high, int low) {
    std::string s;
    char b[3];
    for (int a = high; a >= low; --a) {
        std::snprintf(b, sizeof b, "%02X", a & 0xFF);
        s += b;
    }
    return s;
}
std::string wordsFor(int high, int low) {
    std::string s;
    char b[5];
    for (int a = high; a >= low; --a) {
        std::snprintf(b, sizeof b, "%02X%02X", (a + 0x80) & 0xFF, a & 0xFF);
        s += b;
    }
    return s;
}

} // namespace

TEST(ConsoleRange, CountCharacterAndHighestLocation) {
    struct Case {
        const char* line;
        int high, low;
    } cases[] = {
        {"*0X22F", 0x2F, 0x2E},
        {"*0GW9F", 0x9F, 0x80},
        {"*0GA84", 0x84, 0x7B},
        {"*0R19F", 0x9F, 0x9F},
        {"*0X02F", 0x2F, 0x30},          // '0': an empty range
        {"*0XZ2G", 0x02, 0x02 - 35 + 1}, // a non-hex digit ends the location
        {"*0X", 0, 1},
        {"*0X1", 0, 0},
    };
    for (const Case& c : cases) {
        const Range r = rangeOf(c.line);
        EXPECT_EQ(r.high, c.high) << c.line;
        EXPECT_EQ(r.low, c.low) << c.line;
    }
}

TEST(ConsoleXPlan, NamedTableHiLoListOrNoticeByFamily) {
    struct Case {
        int family, high, low;
        XShow show;
        int offset;
    } cases[] = {
        {1, 0x2F, 0x2E, XShow::NamedTable, 0},
        {1, 0x38, 0x37, XShow::HiLoList, 0}, // 35-3B are read by the tables, not named
        {1, 0x3F, 0x3C, XShow::NamedTable, 0},
        {2, 0x6D, 0x6C, XShow::NamedTable, 40},
        {2, 0x6D, 0x6B, XShow::HiLoList, 40}, // 6B has no cell
        {1, 0x6E, 0x6E, XShow::HiLoList, 0},
        {1, 0x01, -1, XShow::HiLoList, 0},
        {1, 0x2F, 0x30, XShow::NamedTable, 0}, // empty range counts as mapped
        {3, 0x3F, 0x3C, XShow::AnalogNotice, 0},
        {3, 0x40, 0x3C, XShow::HiLoList, 0}, // the scan ends at 40 before the notice
        {3, 0xBF, 0xBC, XShow::NamedTable, 130},
        {3, 0x6D, 0x6A, XShow::NamedTable, 40},
        {3, 0x31, 0x00, XShow::NamedTable, 0},
        {3, 0x32, 0x32, XShow::HiLoList, 0},
        {0, 0x2F, 0x2E, XShow::Nothing, 0},
        {8, 0x2F, 0x2E, XShow::Nothing, 0},
    };
    for (const Case& c : cases) {
        const XPlan p = planX(familyOf(c.family), c.high, c.low);
        EXPECT_EQ(p.show, c.show) << c.family << " " << c.high << "-" << c.low;
        if (c.show == XShow::NamedTable) {
            EXPECT_EQ(p.nameOffset, c.offset) << c.high;
        }
    }
}

TEST(ConsoleRamHold, OnePageOrSplitAcrossBoth) {
    MemoryState m;
    holdRamAnswer(m, 0x9F, 0x80, std::string(64, '1'));
    EXPECT_TRUE(m.RamHeld);
    EXPECT_EQ(m.RamPage, 2);
    EXPECT_EQ(m.RamSpan, 1);

    // 84 down to 7B: page 2's part first in the answer.
    const std::string answer = "84838281807F7E7D7C7B";
    holdRamAnswer(m, 0x84, 0x7B, answer);
    EXPECT_EQ(m.RamPage, 1);
    EXPECT_EQ(m.RamSpan, 2);
    EXPECT_EQ(m.RamHighData, "8483828180");
    EXPECT_EQ(m.RamHighFrom, 0x80);
    EXPECT_EQ(m.RamHighTo, 0x84);
    EXPECT_EQ(m.RamLowData, "7F7E7D7C7B");
    EXPECT_EQ(m.RamLowFrom, 0x7B);
    EXPECT_EQ(m.RamLowTo, 0x7F);
    EXPECT_EQ(m.TblData, answer);

    // A short answer loses its lowest locations, never shifts page 2 into page 1.
    holdRamAnswer(m, 0x84, 0x7B,
                  "8483828180"
                  "7F7E");
    EXPECT_EQ(m.RamHighData, "8483828180");
    EXPECT_EQ(m.RamLowData, "7F7E");
    holdRamAnswer(m, 0x84, 0x7B, "848382");
    EXPECT_EQ(m.RamHighData, "848382");
    EXPECT_EQ(m.RamLowData, "");
}

TEST(ConsoleListings, ByteListRunsDownColumnsZeroOneThree) {
    CellTable t;
    t.fixedRows = 3;
    t.at(2, 5) = "kept";
    t.at(0, 0) = "kept too";
    // 9F alone: one cell, column 0 row 1.
    EXPECT_EQ(ShowByteList(t, 0x9F, 0x9F, "5A"), 0);
    EXPECT_EQ(t.at(0, 1), "9F   5A");
    EXPECT_EQ(t.fixedRows, 0);
    EXPECT_EQ(t.at(0, 0), "kept too");
    EXPECT_EQ(t.at(2, 5), "kept");

    // 72 locations fill column 0 rows 1-23, column 1 rows 0-23 and column 3
    // rows 0-24; column 2 stays as it was.
    CellTable full;
    EXPECT_EQ(ShowByteList(full, 0x47, 0x00, bytesFor(0x47, 0x00)), 0);
    EXPECT_EQ(full.at(0, 1), "00   00");
    EXPECT_EQ(full.at(0, 23), "16   16");
    EXPECT_EQ(full.at(1, 0), "17   17");
    EXPECT_EQ(full.at(1, 23), "2E   2E");
    EXPECT_EQ(full.at(3, 0), "2F   2F");
    EXPECT_EQ(full.at(3, 24), "47   47");
    for (int row = 0; row < CellTable::kRows; ++row)
        EXPECT_EQ(full.at(2, row), "");
    EXPECT_EQ(full.at(0, 24), "");
    EXPECT_EQ(full.at(1, 24), "");

    // A short answer leaves its missing values empty.
    CellTable shortAnswer;
    ShowByteList(shortAnswer, 0x11, 0x10, "AB");
    EXPECT_EQ(shortAnswer.at(0, 2), "11   AB");
    EXPECT_EQ(shortAnswer.at(0, 1), "10   ");
}

TEST(ConsoleListings, HiLoListPutsLowByteAboveHighByte) {
    CellTable t;
    // 37-38 of a DPM: column 0, rows 0-3.
    EXPECT_EQ(ShowHiLoList(t, 0x38, 0x37, "12345678"), 0);
    EXPECT_EQ(t.at(0, 0), "37L  78");
    EXPECT_EQ(t.at(0, 1), "37H  56");
    EXPECT_EQ(t.at(0, 2), "38L  34");
    EXPECT_EQ(t.at(0, 3), "38H  12");

    // 36 words: 12 a column in columns 0, 1 and 3.
    CellTable full;
    EXPECT_EQ(ShowHiLoList(full, 0xA3, 0x80, wordsFor(0xA3, 0x80)), 0);
    EXPECT_EQ(full.at(0, 22), "8BL  8B");
    EXPECT_EQ(full.at(0, 23), "8BH  0B");
    EXPECT_EQ(full.at(1, 0), "8CL  8C");
    EXPECT_EQ(full.at(3, 0), "98L  98");
    EXPECT_EQ(full.at(3, 23), "A3H  23");
    EXPECT_EQ(full.at(3, 24), "");
}

TEST(ConsoleListings, LongerRangesListWhatFitsAndCountTheRest) {
    struct Case {
        bool words;
        int high, low, leftOut;
    } cases[] = {
        {false, 0x48, 0x00, 1}, {false, 0xFF, 0x00, 256 - 72}, {false, 0x10, -0xB0, 193 - 72},
        {true, 0x6D, 0x44, 6},  {true, 0xFF, 0x00, 256 - 36},  {true, 0x10, 0x10 - 199, 200 - 36},
    };
    for (const Case& c : cases) {
        CellTable t;
        const std::string data = c.words ? wordsFor(c.high, c.low) : bytesFor(c.high, c.low);
        const int leftOut =
            c.words ? ShowHiLoList(t, c.high, c.low, data) : ShowByteList(t, c.high, c.low, data);
        EXPECT_EQ(leftOut, c.leftOut) << c.high << "-" << c.low;
        // The lowest locations stand at the top of column 0 as usual.
        EXPECT_EQ(t.at(0, 1).substr(0, 2), bytesFor(c.low, c.low)) << c.high;
    }
    EXPECT_EQ(leftOutCaption(6), "6 not listed");
}

TEST(RemoteModes, HelpLinesForEachMode) {
    const std::vector<std::string> hkl = modeHelpLines("3");
    ASSERT_EQ(hkl.size(), 5u);
    EXPECT_EQ(hkl[0], "   For current display mode '3' use H, K or L Command");
    EXPECT_EQ(hkl[1], "     H overrides display value");
    EXPECT_EQ(hkl[2], "     K goes to Item 3 if not used");
    EXPECT_EQ(hkl[3], "     L does both of the above");
    EXPECT_EQ(hkl[4], "        For Example:  *1L+123.456");
    EXPECT_EQ(modeHelpLines("")[0], "   For current display mode '' use H, K or L Command");
    EXPECT_EQ(modeHelpLines("60")[0], "   For current display mode '6' use H, K or L Command");

    EXPECT_EQ(modeHelpLines("70"),
              (std::vector<std::string>{"   Normal reading value.  For Example, +123.456"}));
    struct Case {
        const char* answer;
        const char* first;
        const char* shown;
    } values[] = {
        {"80", "   1st of 1 to 4 normal reading values.", "+111.111"},
        {"9F", "   2nd of 1 to 4 normal reading values.", "+222.222"},
        {"A0", "   3rd of 1 to 4 normal reading values.", "+333.333"},
        {"a0", "   3rd of 1 to 4 normal reading values.", "+333.333"},
        {"B0", "   4th of 1 to 4 normal reading values.", "-444.444"},
    };
    for (const Case& c : values) {
        const std::vector<std::string> lines = modeHelpLines(c.answer);
        ASSERT_EQ(lines.size(), 2u) << c.answer;
        EXPECT_EQ(lines[0], c.first);
        EXPECT_EQ(lines[1], std::string("   +111.111+222.222+333.333-444.444 displays ") + c.shown);
    }
    for (const char* none : {"C0", "D0", "F0"})
        EXPECT_TRUE(modeHelpLines(none).empty()) << none;
}

TEST(MaskedDisplay, ParametersFromTheAnswer) {
    ConsoleState c;
    EXPECT_EQ(showMaskParams(c, "07032423"),
              (std::vector<std::string>{"           (Hex/Decimal Values)", "Start = #(23/35)",
                                        "Stop  =  $(24/36)", "Skip  =   3", "Show  =   7"}));
    EXPECT_EQ(c.MaskParam[1], "23");
    EXPECT_EQ(c.MaskParam[2], "24");
    EXPECT_EQ(c.MaskParam[3], "03");
    EXPECT_EQ(c.MaskParam[4], "07");

    // A start code below 21 hex shows as a blank.
    EXPECT_EQ(showMaskParams(c, "0A05240D")[1], "Start =  (0D/13)");
    // No answer: empty fields, zero values.
    EXPECT_EQ(showMaskParams(c, ""),
              (std::vector<std::string>{"           (Hex/Decimal Values)", "Start =  (/0)",
                                        "Stop  =   (/0)", "Skip  =   0", "Show  =   0"}));
}

// The record has one byte for each number: only a whole number 0-255 in
// decimal digits is taken; anything else is refused, never wrapped.
TEST(MaskedDisplay, SkipAndShowNumbers) {
    struct Case {
        const char* typed;
        const char* hex; // null: refused
    } cases[] = {
        {"3", "03"},      {"0", "00"},      {"255", "FF"},
        {" 44 ", "2C"},   {"007", "07"},    {"300", nullptr},
        {"256", nullptr}, {"-1", nullptr},  {"+3", nullptr},
        {"7.5", nullptr}, {"1e3", nullptr}, {"1E10", nullptr},
        {"abc", nullptr}, {"15x", nullptr}, {" 1 2 ", nullptr},
        {"", nullptr},    {"  ", nullptr},  {"99999999999999999999999", nullptr},
    };
    for (const Case& c : cases) {
        const auto hex = maskNumberHex(c.typed);
        if (c.hex) {
            ASSERT_TRUE(hex.has_value()) << c.typed;
            EXPECT_EQ(*hex, c.hex) << c.typed;
        } else {
            EXPECT_FALSE(hex.has_value()) << c.typed;
        }
    }
}

TEST(MaskedDisplay, RecordsAndCharactersTakeExactlyTheirHexDigits) {
    const std::pair<const char*, bool> records[] = {
        {"07032423", true},  {"0a0b0C0D", true},  {"0703242", false}, {"070324231", false},
        {"07O32423", false}, {" 7032423", false}, {"", false},
    };
    for (const auto& [answer, ok] : records)
        EXPECT_EQ(isMaskRecord(answer), ok) << answer;
    EXPECT_FALSE(isMaskRecord(std::string("0703\0\0\0\0", 8)));

    const std::pair<const char*, bool> characters[] = {
        {"23", true}, {"2a", true},  {"FF", true},   {"2", false}, {"ZZZ", false},
        {"G", false}, {"0x", false}, {" 23", false}, {"", false},  {"123", false},
    };
    for (const auto& [typed, ok] : characters)
        EXPECT_EQ(isMaskCharacter(typed), ok) << typed;
}
