// The Plot's and Graph's pictures, drawn without a window: pixels at the
// places the plot and graph units name.

#include "FakeClock.h"
#include "readings/GraphDrawing.h"
#include "readings/PlotDrawing.h"
#include "readings/ReadingFormat.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace readings;

namespace {

QGuiApplication& guiApp() {
    static int argc = 1;
    static char name[] = "plotgraph_drawing_test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return *app;
}

// The drawing areas at 96 dots an inch: 9240 x 6375 and 9240 x 6135 twips.
UnitCanvas plotCanvas() {
    return UnitCanvas(QSize(616, 425), {kPlotLeft, kPlotTop, kPlotRight, kPlotBottom}, 96,
                      pictureFont());
}
UnitCanvas graphCanvas() {
    return UnitCanvas(QSize(616, 409), {kGraphLeft, kGraphTop, kGraphRight, kGraphBottom}, 96,
                      pictureFont());
}

bool inked(const UnitCanvas& c, QPoint p) {
    return c.image().pixelColor(p) == c.ink();
}
bool inkedAt(const UnitCanvas& c, double x, double y, int down = 0) {
    return inked(c, c.pixel(x, y) + QPoint(0, down));
}
// Inked pixels in a box of units.
int inkIn(const UnitCanvas& c, double x0, double y0, double x1, double y1) {
    const QRect r = QRect(c.pixel(x0, y0), c.pixel(x1, y1)).normalized();
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += inked(c, QPoint(x, y));
    return n;
}

// The application is made in the constructor, before a derived fixture's
// canvas (which needs the font database) is.
class DrawingTest : public ::testing::Test {
  protected:
    DrawingTest() { guiApp(); }
};

// ------------------------------------------------------------ plot

TEST_F(DrawingTest, PlotFrameTraceAndClampedRun) {
    UnitCanvas c = plotCanvas();
    PlotTrace plot(c);
    plot.start(plotScaleFromTexts("100", "1", "10"), readings::scaleDecimals("100", "1"));

    // A few places worked out by hand, so the probes below do not rest only
    // on the mapping the drawing uses: 616 pixels for the 1170 units from
    // -150 to 1020, 425 pixels for the 465 units from 215 down to -250.
    // The axes are two pixels wide. The value axis: x 0 is 150 units in,
    // 150 * 616 / 1170 = 78.97, columns 78 and 79; y 103 (between ticks)
    // is 112 units down, 112 * 425 / 465 = 102.4, row 102.
    EXPECT_EQ(c.pixel(0, 103), QPoint(78, 102));
    EXPECT_TRUE(inked(c, QPoint(78, 102)));
    EXPECT_TRUE(inked(c, QPoint(79, 102)));
    EXPECT_FALSE(inked(c, QPoint(77, 102)));
    EXPECT_FALSE(inked(c, QPoint(80, 102)));
    // The time axis at y -210: 425 units down, 388.4, rows 388 and 389;
    // x 520 (between ticks) is 670 units in, 352.8, column 352.
    EXPECT_EQ(c.pixel(520, -210), QPoint(352, 388));
    EXPECT_TRUE(inked(c, QPoint(352, 388)));
    EXPECT_TRUE(inked(c, QPoint(352, 389)));
    EXPECT_FALSE(inked(c, QPoint(352, 387)));
    EXPECT_FALSE(inked(c, QPoint(352, 390)));

    // The frame: both axes, long ticks every 5 divisions, dotted grid.
    EXPECT_TRUE(inkedAt(c, 0, 100));
    EXPECT_TRUE(inkedAt(c, 500, -210));
    EXPECT_TRUE(inkedAt(c, -25, 50)) << "long tick";
    EXPECT_FALSE(inkedAt(c, -25, 40)) << "short tick only from -15";
    EXPECT_TRUE(inkedAt(c, -10, 40));
    const int row = c.pixel(0, 50).y();
    int ink = 0, gaps = 0;
    for (int x = c.pixel(110, 50).x(); x < c.pixel(190, 50).x(); ++x)
        (inked(c, QPoint(x, row)) ? ink : gaps)++;
    EXPECT_GT(ink, 5) << "grid line at 50";
    EXPECT_GT(gaps, 5) << "dotted";
    EXPECT_FALSE(inkedAt(c, 150, 50, 1)) << "grid lines are thin";
    EXPECT_GT(inkIn(c, -140, 10, -36, -10), 20) << "the mid-scale label";
    EXPECT_GT(inkIn(c, 980, -220, 1019, -245), 10) << "the last time label";

    // Readings a second apart on the clock: 100 units each.
    const std::pair<std::int64_t, const char*> readings[] = {
        {1000, "+101.0"}, {2000, "+101.0"}, {3000, "+150.0"}, {4000, "+160.0"}, {5000, "+170.0"}};
    for (const auto& [ms, text] : readings)
        EXPECT_EQ(plot.reading(text, ms), PlotTrace::Outcome::Drawn);

    // 101 at mid 100, small 1: y = 10, drawn two pixels thick. By hand: x 50
    // is 200 units in, 105.3, column 105; y 10 is 205 units down, 187.4, so
    // rows 187 and 188.
    EXPECT_TRUE(inked(c, QPoint(105, 187)));
    EXPECT_TRUE(inked(c, QPoint(105, 188)));
    EXPECT_FALSE(inked(c, QPoint(105, 186)));
    EXPECT_FALSE(inked(c, QPoint(105, 189)));
    EXPECT_TRUE(inkedAt(c, 50, 10));
    EXPECT_TRUE(inkedAt(c, 50, 10, 1));
    EXPECT_FALSE(inkedAt(c, 50, 10, -1));
    EXPECT_FALSE(inkedAt(c, 50, 10, 3));
    // Over range: at y = 210, the run after its first segment one pixel thin.
    // By hand: y 210 is 5 units down, 4.57, row 4; x 350 is 500 units in,
    // 263.2, column 263.
    EXPECT_TRUE(inked(c, QPoint(263, 4)));
    EXPECT_FALSE(inked(c, QPoint(263, 3)));
    EXPECT_FALSE(inked(c, QPoint(263, 5)));
    for (double x : {250.0, 350.0}) {
        EXPECT_TRUE(inkedAt(c, x, 210)) << x;
        EXPECT_FALSE(inkedAt(c, x, 210, 1)) << x;
        EXPECT_FALSE(inkedAt(c, x, 210, -1)) << x;
    }
    // Nothing beyond the last point.
    EXPECT_EQ(inkIn(c, 420, 212, 490, 208), 0);
}

TEST_F(DrawingTest, PlotSweepEndsPastTheAxisAndABlankReadingHasNoValue) {
    UnitCanvas c = plotCanvas();
    PlotTrace plot(c);
    plot.start(plotScaleFromTexts("0", "1", "1"), 0);
    EXPECT_EQ(plot.reading("+0.0", 0), PlotTrace::Outcome::Drawn);
    EXPECT_EQ(plot.reading("+0.0", 990), PlotTrace::Outcome::Drawn);
    const QImage before = c.image();
    EXPECT_EQ(plot.reading("   ", 995), PlotTrace::Outcome::NoValue);
    EXPECT_EQ(plot.reading("", 996), PlotTrace::Outcome::NoValue);
    EXPECT_EQ(c.image(), before) << "nothing drawn for a reading without a number";
    // Far past the end: drawn up to the area's edge, no further.
    EXPECT_EQ(plot.reading("+0.0", 1'000'000'000), PlotTrace::Outcome::SweepEnded);
    EXPECT_TRUE(inkedAt(c, 1015, 0));
    EXPECT_TRUE(plot.sweep().sweepDone());
}

// ------------------------------------------------------------ graph

class GraphDrawingTest : public DrawingTest {
  protected:
    FakeClock clock;
    FakeEventPump pump{clock};
    UnitCanvas c = graphCanvas();
    GraphView graph{c, pump};

    // The bar of `bin` reaches `height` units (and no higher).
    void expectBar(int bin, double height) {
        const double x = 30.0 * bin + 30;
        if (height > 0) {
            EXPECT_TRUE(inkedAt(c, x, height - 8)) << "bin " << bin;
        }
        EXPECT_FALSE(inkedAt(c, x, height + 8)) << "bin " << bin;
    }
    int underArrowInk() { return inkIn(c, -10, -8, 20, -36); }
    int overArrowInk() { return inkIn(c, 950, -8, 980, -36); }
};

TEST_F(GraphDrawingTest, BarsOfTheExpectedHeightsAndTheDoublingAxis) {
    graph.start(graphScaleFromTexts("10.0", "0.1", "10"), readings::scaleDecimals("10.0", "0.1"));
    // By hand: 616 pixels for the 1150 units from -150 to 1000, 409 pixels
    // for the 1110 units from 1030 down to -80. The count axis at x 0: 150
    // units in, 80.3, column 80 (row 195 at y 500, 530 units down); the bin
    // axis at y 0: 1030 units down, 379.5, row 379 (column 455 at x 700,
    // 850 units in).
    EXPECT_EQ(c.pixel(0, 0), QPoint(80, 379));
    EXPECT_TRUE(inked(c, QPoint(80, 195))) << "count axis";
    EXPECT_FALSE(inked(c, QPoint(78, 195)));
    EXPECT_FALSE(inked(c, QPoint(82, 195)));
    EXPECT_TRUE(inked(c, QPoint(455, 379))) << "bin axis";
    EXPECT_FALSE(inked(c, QPoint(455, 377)));
    EXPECT_FALSE(inked(c, QPoint(455, 381)));
    EXPECT_TRUE(inkedAt(c, 0, 500)) << "count axis";
    EXPECT_TRUE(inkedAt(c, 700, 0)) << "bin axis";
    EXPECT_TRUE(inkedAt(c, 480, -25)) << "long tick under bin 15";
    EXPECT_FALSE(inkedAt(c, 510, -25)) << "short tick under bin 16";

    for (const char* r : {"+10.04", "+10.04", "+10.04", "+9.50", "+10.06"})
        graph.reading(r);
    expectBar(15, 300);
    expectBar(10, 100);
    expectBar(16, 100);
    expectBar(14, 0);
    // By hand: bin 15's bar at x 480 (630 units in, 337.5, column 337)
    // reaches 300 units up: y 300 is 730 units down, 730 * 409 / 1110 =
    // 268.98, so its top row is 268, down to the bin axis at row 379.
    EXPECT_TRUE(inked(c, QPoint(337, 268)));
    EXPECT_TRUE(inked(c, QPoint(337, 378)));
    EXPECT_FALSE(inked(c, QPoint(337, 267)));

    for (int i = 0; i < 8; ++i)
        graph.reading("+10.00");
    // The eleventh reading in bin 15 doubled the axis to 20: every bar at half.
    EXPECT_DOUBLE_EQ(graph.histogram().scale(), 20);
    expectBar(15, 550);
    expectBar(10, 50);
    expectBar(16, 50);
}

TEST_F(GraphDrawingTest, AReadingWithoutAValueIsNotCountedNorDrawn) {
    graph.start(graphScaleFromTexts("0", "1", "10"), 0);
    graph.reading("+1.0");
    const QImage before = c.image();
    for (const char* r : {"", "*", "#?", "ABC"}) {
        EXPECT_EQ(graph.reading(r).kind, Histogram::Kind::NoValue) << r;
        EXPECT_EQ(c.image(), before) << r;
    }
    EXPECT_EQ(graph.reading("   ").kind, Histogram::Kind::Counted) << "only blanks read as 0";
}

TEST_F(GraphDrawingTest, UnderRangeArrowPrintedErasedPrinted) {
    graph.start(graphScaleFromTexts("10.0", "0.1", "10"), 1);
    std::vector<bool> shown;
    for (int i = 0; i < 3; ++i) {
        graph.reading("+1.00");
        shown.push_back(underArrowInk() > 0);
        clock.advanceMs(1000);
    }
    EXPECT_EQ(shown, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(overArrowInk(), 0);
    // An in-range reading clears the arrows but keeps their states: the
    // next under-range reading flips "shown" to hidden.
    graph.reading("+10.0");
    EXPECT_EQ(underArrowInk(), 0);
    graph.reading("+1.00");
    EXPECT_EQ(underArrowInk(), 0);
    // The value labels under the axis are left alone.
    EXPECT_GT(inkIn(c, 10, -45, 50, -75), 0);
}

// Fast out-of-range readings leave a flip due; a reading in range erases
// the arrow and drops that flip, so the arrow does not come back on its own.
TEST_F(GraphDrawingTest, AReadingInRangeDropsTheFlipStillDue) {
    for (const char* out : {"-100", "+100"}) {
        SCOPED_TRACE(out);
        graph.start(graphScaleFromTexts("0", "1", "10"), 0);
        auto arrowInk = [&] { return out[0] == '-' ? underArrowInk() : overArrowInk(); };
        graph.reading(out); // printed; the next change waits for the blink
        EXPECT_GT(arrowInk(), 0);
        clock.advanceMs(100);
        graph.reading(out); // a flip is due
        clock.advanceMs(400);
        EXPECT_EQ(arrowInk(), 0) << "blinked off";
        clock.advanceMs(100);
        graph.reading(out); // due again
        clock.advanceMs(100);
        graph.reading("+1.0");
        EXPECT_EQ(arrowInk(), 0);
        clock.advanceMs(5000); // the stream stops
        EXPECT_EQ(arrowInk(), 0) << "the arrow came back";
        EXPECT_EQ(underArrowInk() + overArrowInk(), 0);
    }
}

TEST_F(GraphDrawingTest, FastOutOfRangeReadingsBlinkAtAPaceOnTheClock) {
    graph.start(graphScaleFromTexts("0", "1", "10"), 0);
    std::vector<bool> shown;
    // 200 over-range readings a second (1E30 among them) for two seconds.
    for (int ms = 0; ms < 2000; ms += 5) {
        graph.reading(ms % 2 ? "+1E30" : "+999");
        if (ms % 500 == 250) shown.push_back(overArrowInk() > 0);
        clock.advanceMs(5);
    }
    EXPECT_EQ(shown, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(underArrowInk(), 0);
    for (int i = 0; i < kBins; ++i)
        EXPECT_EQ(graph.histogram().count(i), 0);
    // Once they stop, so does the blinking.
    graph.stop();
    clock.advanceMs(5000);
}

} // namespace
