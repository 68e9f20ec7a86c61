// The List window's grid as arithmetic: its shape from the sample, and the
// cell each reading goes to.

#include "readings/ListGrid.h"

#include <gtest/gtest.h>

namespace {

using readings::ListCell;
using readings::listGridFor;
using readings::ListGridShape;
using readings::listNextCell;

// The grid of 9015 x 6015 twips: rows of 286 twips; a sample 900 twips wide
// gives 8 columns of 1050. Columns as many as fit whole, at least one.
TEST(ListGrid, ShapeFromTheSampleWidthInTwips) {
    struct Case {
        int sampleTw, columns, columnTw;
    } cases[] = {
        {900, 8, 1050},   // 9015 / 1050 = 8.6
        {976, 8, 1126},   // 8 x 1126 = 9008 fits
        {977, 7, 1127},   // 8 x 1127 = 9016 does not
        {0, 60, 150},     // the margin alone
        {8865, 1, 9015},  // exactly the grid
        {8866, 1, 9015},  // wider: one column as wide as the grid
        {20000, 1, 9015}, //
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sampleTw);
        const ListGridShape shape = listGridFor(c.sampleTw);
        EXPECT_EQ(shape.rowTw, 286);
        EXPECT_EQ(shape.columns, c.columns);
        EXPECT_EQ(shape.columnTw, c.columnTw);
    }
}

// Down the column to row 19, then the top of the next; after the last
// column, the top of the first. Row 20 is never reached.
TEST(ListGrid, NextCellWrapsAtRowTwentyAndAfterTheLastColumn) {
    struct Case {
        ListCell at;
        std::int16_t cols;
        ListCell next;
    } cases[] =
        {
            {{0, 0}, 8, {1, 0}},   {{18, 0}, 8, {19, 0}}, {{19, 0}, 8, {0, 1}},
            {{19, 6}, 8, {0, 7}},  {{19, 7}, 8, {0, 0}},  {{5, 7}, 8, {6, 7}},
            {{19, 0}, 1, {0, 0}},  // one column: back to its top
            {{19, 12}, 8, {0, 0}}, // past the columns of a grid sized smaller
        };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.at.row << "," << c.at.col << " of " << c.cols);
        EXPECT_EQ(listNextCell(c.at, c.cols), c.next);
    }
    // A whole round of an 8-column grid visits each of its 160 cells once.
    ListCell at{0, 0};
    int visits = 0;
    do {
        at = listNextCell(at, 8);
        ++visits;
        EXPECT_LT(at.row, 20);
    } while (!(at == ListCell{0, 0}));
    EXPECT_EQ(visits, 160);
}

} // namespace
