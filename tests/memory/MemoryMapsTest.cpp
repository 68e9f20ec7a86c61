/*
 * Checks the memory maps as plain functions over a CellTable, with no session or window. It covers
 * which name each map and board class writes to each cell, and where each cell-map entry's value
 * goes. It also checks how FillNvCells writes a block's digits by fill kind, and how buildRamPage
 * lays out and indexes a RAM page for FillRamCells. The tests cross-check one another. The
 * cell-map test derives the expected names from each entry's kind, and the RAM tests check that
 * the index and the names agree both ways. Tables filled with a marker show which cells a call
 * leaves alone.
 */
#include "memory/MemoryMaps.h"
#include "session/MemoryState.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

using namespace memory;
using namespace session;

using memory::NvMap;

namespace {

// Two uppercase hex digits of the low byte; the buffer holds them plus the terminator, so 0x1AB
// gives AB.
std::string hex2(int v) {
    char b[3];
    std::snprintf(b, sizeof b, "%02X", v & 0xFF);
    return b;
}

// A name cell with `digits` written from character `position` (from 1).
std::string valued(const char* name, size_t position, const std::string& digits) {
    std::string cell = memory::nameCell(name);
    // For valued("3CL CALANVO1", 14, "3C"), the digits replace characters 14 and 15 of the padded
    // name.
    cell.replace(position - 1, digits.size(), digits);
    return cell;
}

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// A table whose every cell holds a marker, to see which cells a map leaves alone.
CellTable markedTable() {
    CellTable t;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 25; ++r)
            t.at(c, r) = "untouched";
    return t;
}

// ------------------------------------------------------------------ names

TEST(NameCells, AreTwelveCharacterFieldsAndSixBlanks) {
    // A 10-character name is padded to the 12-character field, followed by six blanks for the
    // value.
    EXPECT_EQ(memory::nameCell("0FL ALCNF1"), "0FL ALCNF1        ");
    EXPECT_EQ(memory::nameCell("13L LOCKOUT1"), "13L LOCKOUT1      ");
    // An empty name gives 18 blanks.
    EXPECT_EQ(memory::nameCell(""), std::string(18, ' '));
}

TEST(BoardClass, ComesFromTheUpperDigitOfInptype) {
    struct Case {
        int meterType;
        const char* answer;
        int boardClass;
    } cases[] = {
        {1, "0033", 3}, {1, "0077", 1}, {1, "0060", 1}, {1, "00A0", 1},
        {1, "00C1", 2}, {1, "0050", 3}, {1, "", 3},     {1, "00f0", 2},
        {2, "0033", 1}, {2, "00C0", 2}, {2, "", 1},     {2, "0050", 1},
    };
    // In these cases an empty answer gives class 3 for the DPM and 1 for the weight meter, and
    // lower-case hex digits are accepted. The weight meter cases give only 1 or 2.
    for (const Case& c : cases)
        EXPECT_EQ(memory::boardClassFor(familyOf(c.meterType), c.answer), c.boardClass)
            << "family " << c.meterType << " answer '" << c.answer << "'";
}

TEST(DpmNames, BoardClassChoosesTheCalibrationNames) {
    struct Case {
        int boardClass;
        int column, row;
        const char* name;
    } cases[] = {
        {1, 1, 7, "1FL CAL0P2V1"}, {1, 1, 5, "1EL SPARE"},     {1, 0, 21, "1BL SPARE"},
        {2, 1, 5, "1EL CALHGGD1"}, {2, 1, 6, "1EH CALHGGD2"},  {2, 1, 7, "1FL CAL0P2V1"},
        {3, 1, 7, "1FL CALJTC1"},  {3, 0, 24, "1CH CALQDOJ2"}, {3, 1, 24, "27H CAL3WD2"},
        {3, 2, 17, "2FL SPARE"},   {3, 2, 18, "2FH SPARE"},    {3, 2, 19, "30L SPARE"},
        {3, 2, 3, "28L CAL3WA1"},  {3, 3, 8, "3CL CALANVO1"},  {1, 3, 20, "6DH VERSION"},
    };
    // Each case starts from a fresh marked table, so one case's names cannot carry into the next.
    // Every DPM table has three fixed rows.
    for (const Case& c : cases) {
        CellTable t = markedTable();
        memory::writeNvNames(t, NvMap::Dpm, c.boardClass);
        EXPECT_EQ(t.at(c.column, c.row), memory::nameCell(c.name))
            << "class " << c.boardClass << " cell " << c.column << "," << c.row;
        EXPECT_EQ(t.fixedRows, 3);
    }
}

TEST(DpmNames, CellsWithoutANameKeepTheirText) {
    CellTable t = markedTable();
    memory::writeNvNames(t, NvMap::Dpm, 1);
    for (int row : {7, 16, 21, 22, 23, 24})
        EXPECT_EQ(t.at(3, row), "untouched") << row;
    // Column 3 row 6 does carry a name, so the unnamed rows are not explained by an unnamed
    // column.
    EXPECT_EQ(t.at(3, 6), memory::nameCell("34H SECRET"));
}

TEST(WeightNames, ChangeTheDpmCellsAndHaveNoThirdClass) {
    CellTable t = markedTable();
    // Board class 3 on a weight meter gives the same names on 1E and 1F as class 1 on the DPM.
    memory::writeNvNames(t, NvMap::Weight, 3);
    const struct {
        int column, row;
        const char* name;
    } cells[] = {
        {2, 2, "17L SP1DIFF"},  {3, 2, "18H SP2DIFF"}, {0, 21, "1BL COUNT1"},
        {0, 22, "1BH SERCNF3"}, {0, 23, "1CL SPARE"},  {0, 24, "1CH TARE1"},
        {1, 3, "1DL TARE2"},    {1, 4, "1DH TARE3"},   {1, 7, "1FL CAL0P2V1"},
        {1, 5, "1EL SPARE"},
    };
    for (const auto& c : cells)
        EXPECT_EQ(t.at(c.column, c.row), memory::nameCell(c.name));

    // Writing class 2 over the same table renames 1E and keeps 1D.
    memory::writeNvNames(t, NvMap::Weight, 2);
    EXPECT_EQ(t.at(1, 5), memory::nameCell("1EL CALHGGD1"));
    EXPECT_EQ(t.at(1, 3), memory::nameCell("1DL TARE2"));
}

TEST(CounterNames, FiveFixedRowsAndTheirOwnRows) {
    CellTable t = markedTable();
    memory::writeNvNames(t, NvMap::Counter, 1);
    // Counters have five fixed rows, and some names sit on other cells than the DPM's; location
    // 3C, for example, is at column 3 row 6.
    EXPECT_EQ(t.fixedRows, 5);
    EXPECT_EQ(t.at(1, 4), memory::nameCell("1AH ANHIGH"));
    EXPECT_EQ(t.at(3, 6), memory::nameCell("3CL CALANVO1"));
    EXPECT_EQ(t.at(3, 22), memory::nameCell("6DH VERSION"));
    for (int c = 0; c < 4; ++c)
        for (int row : {5, 23, 24})
            EXPECT_EQ(t.at(c, row), "untouched") << c << "," << row;
    EXPECT_EQ(t.at(2, 4), "untouched");
    EXPECT_EQ(t.at(2, 20), "untouched");
}

TEST(CurveNames, OneFixedRowAndEmptyRowsOneAndTwentyFour) {
    CellTable t = markedTable();
    memory::writeNvNames(t, NvMap::Curve, 1);
    // The curve has one fixed row. Location 50 is a four-nibble word whose rows are named LL, LH,
    // HL and HH.
    EXPECT_EQ(t.fixedRows, 1);
    EXPECT_EQ(t.at(2, 0), memory::nameCell("43  SCALEOUT"));
    EXPECT_EQ(t.at(1, 4), memory::nameCell("50LL L1"));
    EXPECT_EQ(t.at(2, 23), memory::nameCell("69 T20"));
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(t.at(c, 1), "untouched");
        EXPECT_EQ(t.at(c, 24), "untouched");
    }
}

// ------------------------------------------------------------------ cell maps

// The location a map labels an entry with.
struct MapCase {
    // `label` maps a cell-map entry to the location written in the names, and `above` shifts that
    // location for kinds 3, 4 and 5.
    NvMap map;
    int boardClass;
    int (*label)(int entry); // -1: entry not used by the map
    // The DPM and counter name a 24-bit setting after the location above the
    // one its low word comes from, the custom curve after that location itself.
    int above = 1;
};

// Entries 0 to 63 name themselves. Entries 68 and 69 are shown as 6C and 6D (68 + 40 = 108 =
// 0x6C), and the rest are unused.
int dpmLabel(int e) {
    return e < 64 ? e : (e >= 68 && e <= 69 ? e + 40 : -1);
}
// An entry is a location less the block's NameOffset. With offset 130, location BC is entry 58,
// labelled 58 + 2 = 60 = 3C.
int counterLabel(int e) {
    if (e < 50) return e;
    if (e >= 58 && e <= 61) return e + 2; // BC-BF shown as 3C-3F
    if (e >= 66 && e <= 69) return e + 40;
    return -1;
}
// Entry 0 is location 40 and entry 41 is location 69.
int curveLabel(int e) {
    return e < 42 ? 0x40 + e : -1;
}

// Every entry of a cell map points at cells named after its location (and
// the byte part its kind fills), and every named cell gets a value.
TEST(CellMaps, AgreeWithTheNamesOfEveryMap) {
    const MapCase cases[] = {{NvMap::Dpm, 1, dpmLabel},
                             {NvMap::Dpm, 3, dpmLabel},
                             {NvMap::Weight, 2, dpmLabel},
                             {NvMap::Counter, 1, counterLabel},
                             {NvMap::Curve, 1, curveLabel, 0}};
    for (const MapCase& mc : cases) {
        CellTable t;
        memory::writeNvNames(t, mc.map, mc.boardClass);
        CellMap cellMap;
        memory::loadNvCellMap(cellMap, mc.map);
        std::set<std::pair<int, int>> filled;
        auto expectCell = [&](int c, int r, const std::string& prefix, int entry) {
            ASSERT_TRUE(CellTable::inside(c, r)) << "entry " << entry;
            EXPECT_TRUE(startsWith(t.at(c, r), prefix))
                << "entry " << entry << " cell " << c << "," << r << " is '" << t.at(c, r)
                << "', expected " << prefix;
            filled.insert({c, r});
        };
        // There are 131 entries, numbered 0 to 130.
        for (int e = 0; e < 131; ++e) {
            const CellRef& entry = cellMap[size_t(e)];
            const int label = mc.label(e);
            if (label < 0) {
                EXPECT_TRUE(entry == CellRef{} || !entry.shown()) << "unused entry " << e;
                continue;
            }
            const int c = entry.column, r = entry.row, k = int(entry.kind);
            // Entries that are read but not shown, such as the DPM's 35 to 3B, have no cell to
            // check.
            if (!entry.shown()) continue;
            switch (k) {
            // Kind 1 puts the high byte in cell (c, r) and the low byte in the row above, both
            // named after the label.
            case 1:
                expectCell(c, r, hex2(label) + "H", e);
                expectCell(c, r - 1, hex2(label) + "L", e);
                break;
            // Kind 2 puts the whole word in one cell, named after the label followed by a blank.
            case 2:
                expectCell(c, r, hex2(label) + " ", e);
                break;
            // Kinds 3 to 5 carry a 24-bit setting. In DPM SETPT1, entry 0 is kind 3 in cell 01L.
            // Entry 1 is kind 4 in 02H, with its low byte in 01L to its left. Entry 2 is kind 5 in
            // 02H.
            case 3:
                expectCell(c, r, hex2(label + mc.above) + "L", e);
                break;
            case 4:
                expectCell(c, r, hex2(label + mc.above) + "H", e);
                expectCell(c - 1, r, hex2(label + mc.above - 1) + "L", e);
                break;
            case 5:
                expectCell(c, r, hex2(label + mc.above - 1) + "H", e);
                break;
            // Kind 6 puts one nibble in each of four rows, from HH at row r up to LL at row r - 3.
            case 6:
                expectCell(c, r, hex2(label) + "HH", e);
                expectCell(c, r - 1, hex2(label) + "HL", e);
                expectCell(c, r - 2, hex2(label) + "LH", e);
                expectCell(c, r - 3, hex2(label) + "LL", e);
                break;
            default:
                ADD_FAILURE() << "entry " << e << " has kind " << k;
            }
        }
        // Every named cell must have been reached by some entry.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 25; ++r)
                if (!t.at(c, r).empty()) {
                    EXPECT_TRUE(filled.count({c, r})) << "named cell " << c << "," << r << " '"
                                                      << t.at(c, r) << "' gets no value";
                }
    }
}

TEST(CellMaps, DpmReadsThirtyFiveToThreeBButShowsThemNowhere) {
    CellMap cellMap;
    memory::loadNvCellMap(cellMap, NvMap::Dpm);
    for (int location = 0x35; location <= 0x3B; ++location)
        EXPECT_FALSE(cellMap[size_t(location)].shown()) << location;
    // Location 34 is still shown, at column 3 row 6, just before the unshown run.
    EXPECT_EQ(cellMap[0x34], (CellRef{3, 6, FillKind::ByteRows}));
}

// ------------------------------------------------------------------ fills

constexpr const char* kCell = "ABCDEFGHIJKLMNOPQR"; // 18 characters, every one different

struct FillCase {
    const char* name;
    const char* entry;    // cell map entry of location 10, NameOffset 0
    const char* word;     // the answer for that one location
    int column, row;      // a cell to look at
    const char* expected; // its text afterwards
};

class FillKinds : public ::testing::TestWithParam<FillCase> {};

// Every cell starts as kCell, so each changed character shows exactly where a fill wrote.
TEST_P(FillKinds, WriteTheDigitsWhereTheKindSays) {
    const FillCase& fc = GetParam();
    CellTable t;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 25; ++r)
            t.at(c, r) = kCell;
    CellMap cellMap;
    // The entry's digits give column, two-digit row and kind: 1051 is column 1, row 5, kind 1, and
    // 4000 names a column past the table's four.
    cellMap[0x10] = memory::cellRefFromDigits(fc.entry);
    // The block runs from location 10 to 10 with NameOffset 0, so it holds one word, for entry
    // 0x10.
    FillNvCells(t, cellMap, MemoryBlock{0x10, 0x10, fc.word, 0});
    EXPECT_EQ(t.at(fc.column, fc.row), fc.expected);
}

// Kind 1 writes the high byte at characters 14-15 and the low byte there in the row above. Kind 2
// writes four digits at 14-17 and kind 3 at 15-18. Kind 4 writes the high byte at 17-18 and the
// low byte at 13-14 of the cell to the left. Kind 5 writes at 13-16, and kind 6 writes one nibble
// per row at character 11, with the first digit at the entry's row. A short answer writes the
// digits it has, so 123 gives kind 4 a one-digit low byte, 3.
INSTANTIATE_TEST_SUITE_P(
    AllKinds, FillKinds,
    ::testing::Values(
        FillCase{"kind1High", "1051", "12ab", 1, 5, "ABCDEFGHIJKLM12PQR"},
        FillCase{"kind1Low", "1051", "12ab", 1, 4, "ABCDEFGHIJKLMabPQR"},
        FillCase{"kind2", "2072", "1234", 2, 7, "ABCDEFGHIJKLM1234R"},
        FillCase{"kind3", "0003", "1234", 0, 0, "ABCDEFGHIJKLMN1234"},
        FillCase{"kind4High", "1004", "1234", 1, 0, "ABCDEFGHIJKLMNOP12"},
        FillCase{"kind4Low", "1004", "1234", 0, 0, "ABCDEFGHIJKL34OPQR"},
        FillCase{"kind5", "3005", "1234", 3, 0, "ABCDEFGHIJKL1234QR"},
        FillCase{"kind6Top", "1076", "1234", 1, 7, "ABCDEFGHIJ1LMNOPQR"},
        FillCase{"kind6Bottom", "1076", "1234", 1, 4, "ABCDEFGHIJ4LMNOPQR"},
        FillCase{"kind0WritesNothing", "1050", "1234", 1, 5, kCell},
        FillCase{"kind7WritesNothing", "1057", "1234", 1, 5, kCell},
        FillCase{"notShown", "4000", "1234", 0, 0, kCell},
        FillCase{"emptyEntryReadsAsKind0", "", "1234", 0, 0, kCell},
        FillCase{"shortKind1KeepsLowByte", "1051", "12", 1, 4, kCell},
        FillCase{"shortKind2", "2072", "12", 2, 7, "ABCDEFGHIJKLM12PQR"},
        FillCase{"shortKind4", "1004", "123", 0, 0, "ABCDEFGHIJKL3NOPQR"},
        FillCase{"shortKind6", "1076", "12", 1, 5, "ABCDEFGHIJKLMNOPQR"},
        FillCase{"shortKind6Second", "1076", "12", 1, 6, "ABCDEFGHIJ2LMNOPQR"},
        FillCase{"emptyAnswer", "3005", "", 3, 0, kCell},
        FillCase{"kind1AtTopRowSkipsTheCellAbove", "1001", "12ab", 1, 0, "ABCDEFGHIJKLM12PQR"},
        FillCase{"kind4AtColumn0SkipsTheLeftCell", "0004", "1234", 0, 0, "ABCDEFGHIJKLMNOP12"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FillNvCells, SetptOneReadsItsThreeBytesFromThreeLocations) {
    CellTable t;
    memory::writeNvNames(t, NvMap::Dpm, 1);
    CellMap cellMap;
    memory::loadNvCellMap(cellMap, NvMap::Dpm);
    // Locations are four digits each: 02 is AAAA, 01 is BBCC and 00 is DDEE. DDEE ends 01L, and
    // 01's low byte CC comes before it. 01's high byte BB follows 02's AAAA in 02H.
    FillNvCells(t, cellMap, {2, 0, "AAAABBCCDDEE", 0}); // locations 02, 01, 00
    EXPECT_EQ(t.at(0, 0), "01L SETPT1  CCDDEE");
    EXPECT_EQ(t.at(1, 0), "02H SETPT2  AAAABB");
}

TEST(FillNvCells, FindsTheEntryThroughNameOffsetAndSkipsOutsideEntries) {
    CellTable t;
    memory::writeNvNames(t, NvMap::Counter, 1);
    CellMap cellMap;
    memory::loadNvCellMap(cellMap, NvMap::Counter);
    // NameOffset 130 maps locations BF to BC onto entries 61 to 58. The word 3C3C at BC gives 3C
    // to both 3CL and 3CH.
    MemoryBlock block{0xBF, 0xBC, "3F3F3E3E3D3D3C3C", 130};
    FillNvCells(t, cellMap, block);
    EXPECT_EQ(t.at(3, 6), valued("3CL CALANVO1", 14, "3C"));
    EXPECT_EQ(t.at(3, 7), valued("3CH CALANVO2", 14, "3C"));
    EXPECT_EQ(t.at(3, 13), valued("3FH CALANCG2", 14, "3F"));

    // Entries beyond the map's 131 are skipped, whatever the offset.
    const CellTable before = t;
    // Offsets of -200 and 256 put every entry of BC to BF outside 0 to 130.
    block.nameOffset = -200;
    FillNvCells(t, cellMap, block);
    block.nameOffset = 0x100;
    FillNvCells(t, cellMap, block);
    EXPECT_EQ(t.text, before.text);
}

TEST(FillNvCells, CurveWordOfFourNibbles) {
    CellTable t;
    memory::writeNvNames(t, NvMap::Curve, 1);
    CellMap cellMap;
    memory::loadNvCellMap(cellMap, NvMap::Curve);
    // Offset 64 makes location 50 entry 16, a kind-6 word: 1 goes to HH at row 7 and 4 goes to LL
    // at row 4.
    FillNvCells(t, cellMap, {0x50, 0x50, "1234", 64});
    EXPECT_EQ(t.at(1, 7), valued("50HH L4", 11, "1"));
    EXPECT_EQ(t.at(1, 6), valued("50HL L3", 11, "2"));
    EXPECT_EQ(t.at(1, 5), valued("50LH L2", 11, "3"));
    EXPECT_EQ(t.at(1, 4), valued("50LL L1", 11, "4"));
}

TEST(FillNvCells, ShortBlockLeavesTheMissingLocationsAlone) {
    CellTable t;
    memory::writeNvNames(t, NvMap::Dpm, 1);
    CellMap cellMap;
    memory::loadNvCellMap(cellMap, NvMap::Dpm);
    // The block's first word goes to its first location, 6D. With only four digits, 6C keeps its
    // bare names.
    FillNvCells(t, cellMap, {0x6D, 0x6C, "4401", 40}); // only location 6D arrived
    EXPECT_EQ(t.at(3, 20), valued("6DH VERSION", 14, "44"));
    EXPECT_EQ(t.at(3, 19), valued("6DL MTYPE", 14, "01"));
    EXPECT_EQ(t.at(3, 18), memory::nameCell("6CH TSTOP"));
    EXPECT_EQ(t.at(3, 17), memory::nameCell("6CL TSTART"));
}

// ------------------------------------------------------------------ RAM

struct RamCase {
    // Family and page choose the page that buildRamPage builds, and location is looked up in its
    // RamCellIndex.
    int family, page, location;
    int column, row; // -1: not shown
};

TEST(RamIndex, BoundsOfEachFamilyAndPage) {
    const RamCase cases[] = {
        {1, 1, 0x20, 0, 12},  {1, 1, 0x70, 3, 17},  {1, 1, 0x7D, 3, 19},  {1, 1, 0x7F, 3, 21},
        {1, 1, 0x1F, -1, -1}, {1, 1, 0x00, -1, -1}, {1, 1, 0x71, -1, -1}, {1, 1, 0x7C, -1, -1},
        {1, 2, 0x84, 0, 4},   {1, 2, 0xBA, 2, 8},   {1, 2, 0xBF, 2, 10},  {1, 2, 0xE6, 3, 24},
        {1, 2, 0x83, -1, -1}, {1, 2, 0xBB, -1, -1}, {1, 2, 0xBE, -1, -1}, {1, 2, 0xE7, -1, -1},
        {1, 2, 0xFF, -1, -1}, {2, 1, 0x14, 0, 0},   {2, 1, 0x17, 0, 3},   {2, 1, 0x18, -1, -1},
        {2, 1, 0x13, -1, -1}, {2, 1, 0x20, 0, 12},  {2, 1, 0x7F, 3, 21},  {2, 2, 0xE5, 3, 23},
        {2, 2, 0xE6, -1, -1}, {2, 2, 0x84, 0, 4},   {3, 1, 0x10, 0, 0},   {3, 1, 0x17, 0, 7},
        {3, 1, 0x18, -1, -1}, {3, 1, 0x1F, -1, -1}, {3, 1, 0x20, 0, 10},  {3, 1, 0x70, 3, 15},
        {3, 1, 0x7D, 3, 17},  {3, 1, 0x7F, 3, 19},  {3, 2, 0x80, 0, 0},   {3, 2, 0x94, 0, 20},
        {3, 2, 0x95, -1, -1}, {3, 2, 0x98, -1, -1}, {3, 2, 0x99, 0, 22},  {3, 2, 0xE5, 3, 23},
        {3, 2, 0xE6, -1, -1},
    };
    for (const RamCase& rc : cases) {
        CellTable t;
        MemoryState m;
        memory::buildRamPage(t, m.RamCellIndex, familyOf(rc.family), rc.page);
        const int n = m.RamCellIndex[size_t(rc.location)];
        const std::string where = "family " + std::to_string(rc.family) + " page " +
                                  std::to_string(rc.page) + " location " + hex2(rc.location);
        if (rc.column < 0) {
            EXPECT_EQ(n, -1) << where;
        } else {
            // The index stores column * 25 + row, so DPM page 1 location 7F at column 3 row 21 is
            // stored as 96.
            EXPECT_EQ(n, rc.column * 25 + rc.row) << where;
            EXPECT_TRUE(startsWith(t.at(rc.column, rc.row), hex2(rc.location) + " ")) << where;
        }
    }
}

// Each shown location's cell carries its name, and every named cell is shown.
TEST(RamIndex, AgreesWithTheNamesOfEveryPage) {
    for (int family = 1; family <= 3; ++family)
        for (int page = 1; page <= 2; ++page) {
            CellTable t;
            MemoryState m;
            memory::buildRamPage(t, m.RamCellIndex, familyOf(family), page);
            std::set<int> shown;
            for (int location = 0; location < 256; ++location) {
                const int n = m.RamCellIndex[size_t(location)];
                // Page 2 holds locations 80 to FF. A page's build writes no index entries for the
                // other page, so those keep the fresh state's 0.
                const bool onPage = (location >= 0x80) == (page == 2);
                if (!onPage) {
                    EXPECT_EQ(n, 0) << "other page untouched, location " << location;
                    continue;
                }
                // -1 marks a location on this page that has no cell.
                if (n == -1) continue;
                ASSERT_TRUE(n >= 0 && n < 100);
                EXPECT_TRUE(startsWith(t.at(n / 25, n % 25), hex2(location) + " "))
                    << "family " << family << " page " << page << " location " << hex2(location)
                    << " cell '" << t.at(n / 25, n % 25) << "'";
                shown.insert(n);
            }
            for (int n = 0; n < 100; ++n) {
                const std::string& cell = t.at(n / 25, n % 25);
                // Every cell, named or blank, is 18 characters long.
                ASSERT_EQ(cell.size(), 18u);
                // A cell that is not all blanks must belong to some shown location.
                if (cell != std::string(18, ' ')) {
                    EXPECT_TRUE(shown.count(n)) << "family " << family << " page " << page
                                                << " cell '" << cell << "' shows nothing";
                }
            }
        }
}

TEST(RamPages, BlankCellsOfTheEdges) {
    CellTable t;
    MemoryState m;
    const std::string blank(18, ' ');
    memory::buildRamPage(t, m.RamCellIndex, Family::WeightMeter, 2);
    // Cell 99 is column 3 row 24, the last cell of the four 25-row columns.
    EXPECT_EQ(t.at(3, 24), blank);                 // cell 99
    EXPECT_EQ(t.at(3, 8), memory::nameCell("D6")); // location only
    EXPECT_EQ(t.at(0, 22), memory::nameCell("96 SP1DIFF1"));
    // Each build over the same table replaces the previous page's cells, so the later checks see
    // only that page.
    memory::buildRamPage(t, m.RamCellIndex, Family::Counter, 1);
    EXPECT_EQ(t.at(0, 8), blank);
    EXPECT_EQ(t.at(0, 9), blank);
    memory::buildRamPage(t, m.RamCellIndex, Family::Counter, 2);
    EXPECT_EQ(t.at(0, 21), blank);
    memory::buildRamPage(t, m.RamCellIndex, Family::WeightMeter, 1);
    EXPECT_EQ(t.at(0, 0), memory::nameCell("14 GROSS1"));
    EXPECT_EQ(t.at(3, 11), memory::nameCell("6A FLAGS"));
    // The DPM names location 6A differently from the weight meter and leaves column 0 row 0 blank.
    memory::buildRamPage(t, m.RamCellIndex, Family::Dpm, 1);
    EXPECT_EQ(t.at(0, 0), blank);
    EXPECT_EQ(t.at(3, 11), memory::nameCell("6A ZERO"));
}

TEST(RamPages, SecondPageReplacesEveryCellOfTheFirst) {
    CellTable t;
    MemoryState m;
    memory::buildRamPage(t, m.RamCellIndex, Family::Dpm, 1);
    // 0x60 locations, 7F down to 20, two digits each, so every shown cell on page 1 gets 77.
    FillRamCells(t, m.RamCellIndex, {0x7F, 0x20, std::string(2 * 0x60, '7'), 0});
    EXPECT_EQ(t.at(3, 21), valued("7F OLDCYC", 14, "77"));
    // Setting fixedRows here shows that building page 2 resets it to 0.
    t.fixedRows = 3;
    memory::buildRamPage(t, m.RamCellIndex, Family::Dpm, 2);
    EXPECT_EQ(t.fixedRows, 0);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 25; ++r)
            EXPECT_EQ(t.at(c, r).find("77"), std::string::npos);
    // Page 1's index is kept for a later return.
    EXPECT_EQ(m.RamCellIndex[0x20], 12);
}

TEST(FillRamCells, BytesAtCharactersFourteenAndFifteen) {
    CellTable t;
    MemoryState m;
    memory::buildRamPage(t, m.RamCellIndex, Family::Counter, 1);
    FillRamCells(t, m.RamCellIndex, {0x7F, 0x7B, "A1B2C3D4E5", 0}); // 7F, 7E, 7D, 7C, 7B
    // The byte occupies characters 14 and 15, leaving character 13 and characters 16 to 18 blank.
    EXPECT_EQ(t.at(3, 19), valued("7F MODENO", 14, "A1"));
    EXPECT_EQ(t.at(3, 18), valued("7E SWTIMER", 14, "B2"));
    EXPECT_EQ(t.at(3, 17), valued("7D NUMBYTN", 14, "C3"));

    // A short answer writes what it has; locations outside 00-FF are skipped.
    FillRamCells(t, m.RamCellIndex, {0x10 + 1, 0x0F, "991", 0});
    EXPECT_EQ(t.at(0, 1), valued("11 DUMMY", 14, "99"));
    EXPECT_EQ(t.at(0, 0), valued("10 R0FLAG", 14, "1"));
    m.RamCellIndex[0xFF] = -1; // as page 2's build leaves it
    const CellTable before = t;
    FillRamCells(t, m.RamCellIndex,
                 {0x101, 0xFF, "000000", 0}); // 101 and 100 are not RAM locations; FF is not shown
    EXPECT_EQ(t.text, before.text);
}

} // namespace
