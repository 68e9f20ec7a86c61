#pragma once

// The memory table as text to take elsewhere: tab-separated for the
// clipboard (a spreadsheet or a report takes it cell for cell), and CSV with
// one row per named location.

#include "session/CellTable.h"

#include <string>

namespace memory {

// Rows `top` to `bottom` and columns `left` to `right` (inclusive, clipped
// to the table) as shown: cells separated by tabs, rows ended by line
// feeds, each cell without its trailing blanks.
std::string tableAsTabText(const session::CellTable& table, int top, int left, int bottom,
                           int right);
inline std::string tableAsTabText(const session::CellTable& table) {
    return tableAsTabText(table, 0, 0, session::CellTable::kRows - 1,
                          session::CellTable::kColumns - 1);
}

// "Location,Value", then one row for every cell that is not blank, column
// by column as the table is read: the 12-character name field and the
// value written after it, each without its surrounding blanks.
std::string tableAsCsv(const session::CellTable& table);

} // namespace memory
