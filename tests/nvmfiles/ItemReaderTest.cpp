/*
 * Checks the text-level helpers that the file commands build on: how readItems splits a file's
 * text into items with line numbers, how formFileName adds a mode's extension to a typed name,
 * which prompt each mode shows, and how blockFault describes a block that is not whole. Each check
 * runs a table of cases in a loop. SCOPED_TRACE names the case, so a failing EXPECT reports which
 * row broke.
 */
#include "nvmfiles/ItemReader.h"
#include "nvmfiles/NvmFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using nvmfiles::readItems;

namespace {

// One row: the file's text, then the item texts readItems must give and, at the same index, the
// line each comes from.
struct ItemCase {
    const char* name;
    std::string file;
    std::vector<std::string> items;
    std::vector<int> lines;
};

TEST(ItemReader, ReadsItemsAsTheFilesAreWritten) {
    const ItemCase cases[] = {
        {"empty file", "", {}, {}},
        {"one line, no line end", "ABCD", {"ABCD"}, {1}},
        {"lines end in CR LF", "AB\r\nCD\r\n", {"AB", "CD"}, {1, 2}},
        {"LF and lone CR end lines too", "AB\nCD\rEF", {"AB", "CD", "EF"}, {1, 2, 3}},
        {"commas end items", "A,B , C\r\nD", {"A", "B", "C", "D"}, {1, 1, 1, 2}},
        {"blanks and tabs around items are dropped", "  AB CD \t\r\n", {"AB CD"}, {1}},
        {"a quoted item keeps commas and blanks", "\" A,B \",C", {" A,B ", "C"}, {1, 1}},
        {"text after the closing quote is no part", "\"AB\"xy,C", {"AB", "C"}, {1, 1}},
        {"an unclosed quote runs to the line end", "\"AB,CD\r\nEF", {"AB,CD", "EF"}, {1, 2}},
        {"blank lines hold no item", "AB\r\n\r\n   \r\nCD", {"AB", "CD"}, {1, 4}},
        {"a comma before the line end leaves an empty item",
         "AB,\r\nCD",
         {"AB", "", "CD"},
         {1, 1, 2}},
        {"an empty quoted item", "\"\"", {""}, {1}},
    };
    for (const ItemCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Texts and lines are collected into two vectors, so one comparison shows the whole result
        // for a case.
        const auto items = readItems(c.file);
        std::vector<std::string> texts;
        std::vector<int> lines;
        for (const auto& i : items) {
            texts.push_back(i.text);
            lines.push_back(i.line);
        }
        EXPECT_EQ(texts, c.items);
        EXPECT_EQ(lines, c.lines);
    }
}

// A mode's extension is added only when the file's own name, after trimming, has no full stop. A
// name ending in a bare full stop ("backup.") or starting with one (".hidden") counts as having
// one.
TEST(FileName, TrimsAndAddsTheModesExtensionOnlyWithoutAFullStop) {
    struct Case {
        const char* typed;
        std::int16_t mode;
        const char* name;
    } const cases[] = {
        {" backup ", nvmfiles::kMeterToFile, "backup.NVM"},
        {"backup", nvmfiles::kFileToMeter, "backup.NVM"},
        {"curve", nvmfiles::kCustomCurve, "curve.PRM"},
        {"teds", nvmfiles::kTedsTest, "teds.TF1"},
        {"backup.txt", nvmfiles::kMeterToFile, "backup.txt"},
        {"backup.", nvmfiles::kMeterToFile, "backup."},
        // Only the file's own name is looked at: a full stop in a folder
        // name is no extension.
        {"../meters/backup", nvmfiles::kMeterToFile, "../meters/backup.NVM"},
        {"old.saves/backup", nvmfiles::kCustomCurve, "old.saves/backup.PRM"},
        {"./backup", nvmfiles::kFileToMeter, "./backup.NVM"},
        {"/dev/./zero", nvmfiles::kFileToMeter, "/dev/./zero.NVM"},
        {"/dev/zero", nvmfiles::kTedsTest, "/dev/zero.TF1"},
        {"old.saves/backup.txt", nvmfiles::kMeterToFile, "old.saves/backup.txt"},
        {"old.saves/.hidden", nvmfiles::kMeterToFile, "old.saves/.hidden"},
        {"saves/", nvmfiles::kMeterToFile, "saves/.NVM"},
        // An empty name has no full stop either.
        {"", nvmfiles::kMeterToFile, ".NVM"},
        {"   ", nvmfiles::kTedsTest, ".TF1"},
    };
    // The typed name is the trace, so blank and empty names show in the failure output.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(nvmfiles::formFileName(c.typed, c.mode), c.name);
    }
}

TEST(FileName, EachModeHasItsPrompt) {
    EXPECT_EQ(nvmfiles::promptFor(nvmfiles::kMeterToFile), "File Name to Save NVM (.NVM)");
    EXPECT_EQ(nvmfiles::promptFor(nvmfiles::kFileToMeter), "File Name to Retrieve NVM (.NVM)");
    EXPECT_EQ(nvmfiles::promptFor(nvmfiles::kTedsTest), "File Name of TEDS test file (TF1)");
    EXPECT_EQ(nvmfiles::promptFor(nvmfiles::kCustomCurve),
              "Enter Name of Custom Curve Parameter File (Extension .PRM)");
}

// blockFault returns an empty string for a block of the needed length made only of hex digits.
// Otherwise it names the first fault: an empty block, a wrong length (reported with the actual
// count), or the first bad character.
TEST(BlockCheck, SaysWhyABlockIsNotWhole) {
    // 128 lowercase 'a' pass, so lowercase hex digits are accepted.
    EXPECT_EQ(nvmfiles::blockFault(std::string(128, 'a'), 128), "");
    EXPECT_EQ(nvmfiles::blockFault(std::string(127, 'F'), 128), "holds 127 characters");
    EXPECT_EQ(nvmfiles::blockFault(std::string(133, 'F'), 132), "holds 133 characters");
    // The empty case is reported as "is empty", not as "holds 0 characters".
    EXPECT_EQ(nvmfiles::blockFault("", 84), "is empty");
    EXPECT_EQ(nvmfiles::blockFault(std::string(83, '0') + "G", 84), "holds the character \"G\"");
    // A character a message box cannot show is told by its code.
    EXPECT_EQ(nvmfiles::blockFault("00" + std::string(1, '\0') + "0", 4),
              "holds the character of code 00 hex");
    // The literal is split so that "\xE4" does not take the following "0" as part of its hex
    // escape. A byte above 0x7F is reported by its code, like the NUL above.
    EXPECT_EQ(nvmfiles::blockFault("00\xE4"
                                   "0",
                                   4),
              "holds the character of code E4 hex");
}

} // namespace
