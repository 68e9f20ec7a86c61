/*
 * Works out the List grid's row height and column count from a sample's width, and steps a cell
 * down the twenty filled rows, then to the next column, wrapping from the last to the first.
 */
#include "readings/ListGrid.h"

#include <cmath>

namespace readings {

namespace {

constexpr int kColumnMarginTw = 150;

} // namespace

ListGridShape listGridFor(int sampleWidthTw) {
    // Rows are 6015 / 21 = 286.4, so 286 twips; a 600-twip sample makes 750-twip columns, 9015 /
    // 750 = 12 of them.
    ListGridShape shape{static_cast<int>(std::lround(kListGridHeightTw / double(kListRows))), 0,
                        sampleWidthTw + kColumnMarginTw};
    shape.columns = kListGridWidthTw / shape.columnTw;
    if (shape.columns < 1) {
        shape.columns = 1;
        shape.columnTw = kListGridWidthTw;
    }
    return shape;
}

ListCell listNextCell(ListCell at, std::int16_t cols) {
    if (++at.row >= kListFilledRows) {
        at.row = 0;
        if (++at.col > cols - 1) at.col = 0;
    }
    return at;
}

} // namespace readings
