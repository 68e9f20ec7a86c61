/*
 * Turns a cell table into text for copying and for CSV export. Tab text copies a rectangle row by
 * row; CSV lists every non-blank cell as a name and value pair, splitting each cell at the name
 * field width.
 */
#include "memory/TableText.h"

#include "platform/Csv.h"

#include <algorithm>
#include <string_view>

namespace memory {

using session::CellTable;

namespace {

// Matches the 12-character name field nameCell pads to; the values follow it.
constexpr std::size_t kNameField = 12;

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string_view withoutTrailingBlanks(std::string_view text) {
    const auto last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

} // namespace

std::string tableAsTabText(const CellTable& table, int top, int left, int bottom, int right) {
    // Bounds are clamped to the table; top past bottom gives empty text, and left past right gives
    // one empty line per row.
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, CellTable::kRows - 1);
    right = std::min(right, CellTable::kColumns - 1);
    std::string out;
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            if (column > left) out += '\t';
            out += withoutTrailingBlanks(table.at(column, row));
        }
        // Every row ends in a newline, the last one included.
        out += '\n';
    }
    return out;
}

std::string tableAsCsv(const CellTable& table) {
    std::string out = platform::csvRow({"Location", "Value"});
    // Column by column, so a whole column is listed before the next one starts.
    for (int column = 0; column < CellTable::kColumns; ++column)
        for (int row = 0; row < CellTable::kRows; ++row) {
            const std::string_view cell = table.at(column, row);
            // A cell of blanks only is skipped; a cell no longer than the name field gives an
            // empty value.
            if (trimmed(cell).empty()) continue;
            const std::string_view name =
                trimmed(cell.substr(0, std::min(cell.size(), kNameField)));
            const std::string_view value =
                cell.size() > kNameField ? trimmed(cell.substr(kNameField)) : std::string_view{};
            out += platform::csvRow({name, value});
        }
    return out;
}

} // namespace memory
