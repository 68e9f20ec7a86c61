#pragma once

// The memory table as plain texts: 4 columns by 25 rows, each cell an
// 18-character text (a 12-character name field, then 6 blanks into which
// values are written). The window shows it; the maps, fills and the reader
// work on it without any window.

#include <array>
#include <cstdint>
#include <string>

namespace session {

struct CellTable {
    static constexpr int kColumns = 4;
    static constexpr int kRows = 25;

    // Every cell starts empty. (No "{}" here: clang 14 crashes on that
    // initialiser, and the strings start empty without it.)
    std::array<std::array<std::string, kRows>, kColumns> text;
    int fixedRows = 0; // top rows shown in heading style

    static bool inside(int column, int row) {
        return column >= 0 && column < kColumns && row >= 0 && row < kRows;
    }
    std::string& at(int column, int row) { return text[size_t(column)][size_t(row)]; }
    const std::string& at(int column, int row) const { return text[size_t(column)][size_t(row)]; }
};

// How a word's four hex digits (high byte first) go into the named cells.
// Character positions are those of the 18-character cell text, from 1.
enum class FillKind {
    None = 0,       // nothing is written
    ByteRows = 1,   // high byte at 14-15 of (C, R), low byte at 14-15 of (C, R-1)
    Word = 2,       // all four digits at 14-17: a 16-bit setting
    Low16 = 3,      // all four at 15-18: the lower 16 bits of a 24-bit setting
    SharedWord = 4, // high byte at 17-18 of (C, R), low byte at 13-14 of (C-1, R)
    High16 = 5,     // all four at 13-16: the upper 16 bits of a 24-bit setting
    Nibbles = 6,    // digit i (from 1) at 11 of (C, R-i+1): four 4-bit settings
};

// Where the value of one location goes in a named table.
struct CellRef {
    static constexpr int kNotShown = 4; // column of a location read but shown nowhere

    int column = 0;
    int row = 0;
    FillKind kind = FillKind::None;

    bool shown() const { return column != kNotShown; }
    bool operator==(const CellRef&) const = default;
};

// The cell map in use: entry (location - name offset) for each location.
using CellMap = std::array<CellRef, 131>;
// For each RAM location the number of the cell that shows it (column
// n / 25, row n % 25), or -1.
using RamIndex = std::array<std::int16_t, 256>;

// One block read from the meter: locations `high` down to `low`, the answer
// as it came (highest location first; four hex digits a location for
// non-volatile words, two for RAM bytes), and the name offset: location -
// nameOffset is the location's entry in the cell map.
struct MemoryBlock {
    int high = 0;
    int low = 0;
    std::string data;
    int nameOffset = 0;
};

} // namespace session
