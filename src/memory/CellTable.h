#pragma once

// The memory table as plain texts: 4 columns by 25 rows, each cell an
// 18-character text (a 12-character name field, then 6 blanks into which
// values are written). The window shows it; the maps and fills work on it
// without any window.

#include <array>
#include <string>

struct CellTable {
    static constexpr int kColumns = 4;
    static constexpr int kRows = 25;

    std::array<std::array<std::string, kRows>, kColumns> text{};
    int fixedRows = 0; // top rows shown in heading style

    static bool inside(int column, int row) {
        return column >= 0 && column < kColumns && row >= 0 && row < kRows;
    }
    std::string& at(int column, int row) { return text[size_t(column)][size_t(row)]; }
    const std::string& at(int column, int row) const { return text[size_t(column)][size_t(row)]; }
};
