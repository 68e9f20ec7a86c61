#pragma once

// The List window's grid as arithmetic: its shape from the first whole
// reading, and the cell each reading goes to. Rows 0-19 take readings,
// column by column; row 20 stays empty; after the last column the list
// starts again at the top of the first.

#include <cstdint>

namespace readings {

constexpr int kListGridWidthTw = 9015;
constexpr int kListGridHeightTw = 6015;
constexpr int kListRows = 21; // rows 0-19 take readings; row 20 stays empty
constexpr int kListFilledRows = 20;
constexpr int kListDesignColumns = 13; // until the first reading sizes the grid

// The grid's shape in twips for a first reading `sampleWidthTw` wide (with
// the marker after it): the grid's height shared out among its 21 rows, and
// as many columns as its width holds of the sample plus a margin; a sample
// wider than that gets one column as wide as the grid.
struct ListGridShape {
    int rowTw;
    int columns;
    int columnTw;
};
ListGridShape listGridFor(int sampleWidthTw);

// The cell after (`row`, `col`) in a grid of `cols` columns: down the
// column, then the top of the next, after the last the top of the first.
struct ListCell {
    std::int16_t row;
    std::int16_t col;
    bool operator==(const ListCell&) const = default;
};
ListCell listNextCell(ListCell at, std::int16_t cols);

} // namespace readings
