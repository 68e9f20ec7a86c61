// The Plot's and Graph's arithmetic: scales typed by the operator, labels,
// where a reading lands, the sweep's time base and the histogram's bins and
// doubling count axis.

#include "readings/GraphDrawing.h"
#include "readings/Histogram.h"
#include "readings/PlotDrawing.h"
#include "readings/PlotScale.h"
#include "readings/ReadingFormat.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace readings;
using Labels = std::vector<std::string>;

// ------------------------------------------------------------ plot scale

TEST(PlotScaleTest, EntriesAsTheOperatorTypesThem) {
    struct Case {
        const char* mid;
        const char* small;
        const char* seconds;
        double wantMid, wantSmall, wantSeconds;
    } cases[] = {
        {"100", "0.5", "10", 100, 0.5, 10},
        {"         ", "         ", "         ", 0, 1, 1}, // blanks read as 0; 0 becomes 1
        {"abc", "x", "?", 0, 1, 1},                       // no number read as 0
        {" 1 00 ", "-2", "-30", 100, -2, 30},             // blanks ignored; time without sign
        {"1E2", "2.5D-1", "0.5", 100, 0.25, 0.5},
    };
    for (const Case& c : cases) {
        const PlotScale s = plotScaleFromTexts(c.mid, c.small, c.seconds);
        EXPECT_DOUBLE_EQ(s.mid, c.wantMid) << c.mid;
        EXPECT_DOUBLE_EQ(s.small, c.wantSmall) << c.small;
        EXPECT_DOUBLE_EQ(s.seconds, c.wantSeconds) << c.seconds;
    }
}

TEST(PlotScaleTest, ValueAndTimeLabels) {
    const PlotScale s = plotScaleFromTexts("100", "0.5", "10");
    EXPECT_EQ(
        plotValueLabels(s, readings::scaleDecimals("100", "0.5")),
        (Labels{"90.0", "92.5", "95.0", "97.5", "100.0", "102.5", "105.0", "107.5", "110.0"}));
    EXPECT_EQ(plotTimeLabels(10),
              (Labels{"0", "1.", "2.", "3.", "4.", "5.", "6.", "7.", "8.", "9.", "10."}));
    EXPECT_EQ(plotTimeLabels(0.5),
              (Labels{"0", ".05", ".1", ".15", ".2", ".25", ".3", ".35", ".4", ".45", ".5"}));
    // Typed without a point: labels end in one.
    EXPECT_EQ(plotValueLabels(plotScaleFromTexts("0", "3", "1"), 0).front(), "-60.");
}

// A typed 1e308 would print 309 digits across the plot (and a label cut to
// fit a buffer would show a wrong number): labels too long for their place
// are written short and stay true, as the Graph's are.
TEST(PlotScaleTest, LabelsTooLongForTheirPlaceAreShortAndTrue) {
    EXPECT_EQ(plotValueLabels(plotScaleFromTexts("1e308", "1", "10"), 0), (Labels(9, "1E+308")));
    EXPECT_EQ(plotValueLabels(plotScaleFromTexts("-2.5e300", "1e299", "10"), 0),
              (Labels{"-4.5E+300", "-4E+300", "-3.5E+300", "-3E+300", "-2.5E+300", "-2E+300",
                      "-1.5E+300", "-1E+300", "-5E+299"}));
    EXPECT_EQ(plotTimeLabels(1e308), (Labels{"0", "1E+307", "2E+307", "3E+307", "4E+307", "5E+307",
                                             "6E+307", "7E+307", "8E+307", "9E+307", "1E+308"}));
    // What fits stays as it was.
    EXPECT_EQ(plotValueLabels(plotScaleFromTexts("123456.75", "0.25", "1"), 2).front(),
              "123451.75");
    EXPECT_EQ(plotTimeLabels(100000).back(), "100000.");
}

TEST(PlotScaleTest, WhereAValueLands) {
    const PlotScale s = plotScaleFromTexts("100", "0.5", "10");
    struct Case {
        double value;
        long y;
    } cases[] = {
        {101, 20},
        {100, 0},
        {90, -200},
        {110, 200},
        {150, 1000}, // beyond the scale: clamped when drawn
        {1e30, std::numeric_limits<long>::max()},
        {-1e30, std::numeric_limits<long>::min()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plotValueY(c.value, s), c.y) << c.value;
    // Halves to the even neighbour.
    const PlotScale units = plotScaleFromTexts("0", "10", "1");
    EXPECT_EQ(plotValueY(0.5, units), 0);
    EXPECT_EQ(plotValueY(1.5, units), 2);
    EXPECT_EQ(plotValueY(2.5, units), 2);
    EXPECT_EQ(plotValueY(-0.5, units), 0);
    // An upside-down axis.
    EXPECT_EQ(plotValueY(101, plotScaleFromTexts("100", "-1", "10")), -10);
}

// ------------------------------------------------------------ the sweep

TEST(PlotSweepTest, TimeBaseRangeClampsAndThinRuns) {
    const PlotScale s = plotScaleFromTexts("100", "0.5", "10");
    PlotSweep sw;
    sw.start();
    struct Step {
        std::int64_t atMs;
        double value;
        PlotSegment want;
    } steps[] = {
        // The first point is a dot at x = 0, whenever it comes.
        {5000, 101, {0, 20, 0, 20, 2, false}},
        // 100 units a second from then on.
        {6000, 101, {0, 20, 100, 20, 2, false}},
        {6500, 150, {100, 20, 150, 210, 2, false}},  // over range: drawn at 210
        {7000, 160, {150, 210, 200, 210, 1, false}}, // a run of them is thin
        {7500, 100, {200, 210, 250, 0, 2, false}},
        {8000, 50, {250, 0, 300, -205, 2, false}}, // under range: at -205
        {8500, 40, {300, -205, 350, -205, 1, false}},
        {15000, 100, {350, -205, 1000, 0, 2, false}}, // x = 1000 is still on the axis
        {15010, 100, {1000, 0, 1001, 0, 2, true}},    // the first point beyond ends the sweep
    };
    for (const Step& st : steps) {
        const PlotSegment g = sw.add(st.value, st.atMs, s);
        const PlotSegment& w = st.want;
        EXPECT_EQ((std::vector<long>{g.x0, g.y0, g.x1, g.y1, g.width}),
                  (std::vector<long>{w.x0, w.y0, w.x1, w.y1, w.width}))
            << "at " << st.atMs;
        EXPECT_EQ(g.sweepEnds, w.sweepEnds) << "at " << st.atMs;
    }
    EXPECT_TRUE(sw.sweepDone());
}

TEST(PlotSweepTest, PausedTimeIsLeftOut) {
    const PlotScale s = plotScaleFromTexts("0", "1", "10");
    PlotSweep sw;
    sw.start();
    sw.add(0, 1000, s);
    EXPECT_EQ(sw.add(0, 3000, s).x1, 200);
    sw.pause(3000);
    sw.pause(20000); // a second Pause keeps the first start
    sw.resume(33000);
    // Continues where it stopped, plus the time since Continue.
    EXPECT_EQ(sw.add(0, 33500, s).x1, 250);
    EXPECT_EQ(sw.pausedMs(), 30000);
}

TEST(PlotSweepTest, PauseBeforeTheFirstPointDoesNotCount) {
    const PlotScale s = plotScaleFromTexts("0", "1", "10");
    PlotSweep sw;
    sw.start();
    sw.pause(0);
    sw.resume(30000);
    sw.add(0, 31000, s);
    EXPECT_EQ(sw.add(0, 32000, s).x1, 100) << "no negative x after a pause before the first point";
}

TEST(PlotSweepTest, ElapsedTimeOfAnySizeAndATinySweepTime) {
    const PlotScale s = plotScaleFromTexts("0", "1", "0.000001");
    PlotSweep sw;
    sw.start();
    sw.add(0, 0, s);
    const PlotSegment g = sw.add(0, std::int64_t{1} << 50, s);
    EXPECT_EQ(g.x1, std::numeric_limits<long>::max()) << "saturates, never wraps negative";
    EXPECT_TRUE(g.sweepEnds);
}

// ------------------------------------------------------------ graph bins

TEST(GraphBinTest, BinsOfTheScale) {
    struct Case {
        double value, mid, small;
        int bin;
    } cases[] = {
        {10.04f, 10.0, 0.1, 15}, // single-precision readings, as they come
        {10.06f, 10.0, 0.1, 16},
        {10.0, 10.0, 0.1, 15},
        {8.5, 10.0, 0.1, 0},
        {11.5, 10.0, 0.1, 30},
        {-15.5, 0, 1, 0},           // m = -0.5: halves to even, bin 0
        {-16.5, 0, 1, kUnderRange}, // m = -1.5 rounds to -2
        {-15.6, 0, 1, kUnderRange},
        {13.5, 0, 1, 28}, // m = 28.5 to the even 28
        {14.5, 0, 1, 30}, // m = 29.5 to the even 30
        {15.5, 0, 1, 30}, // m = 30.5 to the even 30
        {15.6, 0, 1, kOverRange},
        {1e30, 0, 1, kOverRange}, // no overflow, however large
        {-1e30, 0, 1, kUnderRange},
        {1e30, 0, 1e-30, kOverRange},
        {std::numeric_limits<double>::infinity(), 0, 1, kOverRange},
        {5, 0, -1, 10}, // a negative width mirrors the bins
    };
    for (const Case& c : cases)
        EXPECT_EQ(graphBin(c.value, c.mid, c.small), c.bin)
            << c.value << " mid " << c.mid << " small " << c.small;
    EXPECT_FALSE(graphBin(std::numeric_limits<double>::quiet_NaN(), 0, 1).has_value());
}

TEST(GraphScaleTest, EntriesAsTheOperatorTypesThem) {
    struct Case {
        const char* mid;
        const char* small;
        const char* count;
        double wantMid, wantSmall, wantCount;
    } cases[] = {
        {"10.0", "0.1", "10", 10, 0.1, 10},
        {"         ", "         ", "         ", 0, 1, 1}, // a blank top becomes 1
        {"5", "0", "0", 5, 1, 1},                         // zero width and top become 1
        {"5", "2", "-8", 5, 2, 1},                        // a negative top too
        {"5", "2", "7", 5, 2, 7},
    };
    for (const Case& c : cases) {
        const GraphScaleEntry e = graphScaleFromTexts(c.mid, c.small, c.count);
        EXPECT_DOUBLE_EQ(e.mid, c.wantMid);
        EXPECT_DOUBLE_EQ(e.small, c.wantSmall);
        EXPECT_DOUBLE_EQ(e.initialCount, c.wantCount) << '"' << c.count << '"';
    }
}

TEST(GraphScaleTest, ValueAndCountLabels) {
    const GraphScaleEntry e = graphScaleFromTexts("10.0", "0.1", "10");
    EXPECT_EQ(graphValueLabels(e, readings::scaleDecimals("10.0", "0.1")),
              (Labels{"8.5", "9.0", "9.5", "10.0", "10.5", "11.0", "11.5"}));
    Histogram h;
    h.start(e);
    EXPECT_EQ(graphCountLabels(h), (Labels{"0", "2", "4", "6", "8", "10"}));
    h.start(graphScaleFromTexts("0", "1", "7"));
    EXPECT_EQ(graphCountLabels(h), (Labels{"0", "1", "2", "3", "4", "5"})); // step 1.4 rounds to 1
    EXPECT_DOUBLE_EQ(h.scale(), 7) << "the bars still top out at 7";
    h.start(graphScaleFromTexts("0", "1", "12.5"));
    EXPECT_EQ(graphCountLabels(h)[1], "2") << "2.5 rounds to the even 2";
}

TEST(HistogramTest, TheEleventhReadingDoublesTheAxis) {
    Histogram h;
    h.start(graphScaleFromTexts("10.0", "0.1", "10"));
    for (int i = 1; i <= 10; ++i) {
        const Histogram::Outcome o = h.add(10.04f);
        EXPECT_EQ(o.kind, Histogram::Kind::Counted);
        EXPECT_EQ(o.bin, 15);
        EXPECT_FALSE(o.rescaled) << i;
    }
    const Histogram::Outcome o = h.add(10.0);
    EXPECT_TRUE(o.rescaled);
    EXPECT_DOUBLE_EQ(o.count, 11);
    EXPECT_DOUBLE_EQ(h.scale(), 20);
    EXPECT_DOUBLE_EQ(h.height(h.count(15)), 550);
    EXPECT_EQ(graphCountLabels(h), (Labels{"0", "4", "8", "12", "16", "20"}));
}

TEST(HistogramTest, OutOfRangeAndNoValueAreNotCounted) {
    Histogram h;
    h.start(graphScaleFromTexts("0", "1", "10"));
    EXPECT_EQ(h.add(-100.0).kind, Histogram::Kind::Under);
    EXPECT_EQ(h.add(1e30).kind, Histogram::Kind::Over);
    EXPECT_EQ(h.add(std::nullopt).kind, Histogram::Kind::NoValue);
    for (int i = 0; i < kBins; ++i)
        EXPECT_EQ(h.count(i), 0);
    // The arrows blink: printed, erased, printed.
    EXPECT_EQ((std::vector<bool>{h.flipUnder(), h.flipUnder(), h.flipUnder()}),
              (std::vector<bool>{true, false, true}));
    EXPECT_FALSE(h.overShown());
}

TEST(HistogramTest, CountLabelsOfAnySize) {
    Histogram h;
    h.start(graphScaleFromTexts("0", "1", "1"));
    for (int i = 0; i < 100000; ++i)
        h.add(0.0);
    EXPECT_DOUBLE_EQ(h.scale(), 131072);
    // Beyond what a 16-bit label holds: the whole number.
    EXPECT_EQ(graphCountLabels(h), (Labels{"0", "26214", "52428", "78642", "104856", "131070"}));
}

// Labels too long for their place on an axis (a typed 1e308 would print 309
// digits across the picture) are written short, "1E+308", with every digit
// the value holds, so they stay true; the labels that fit are as before.
TEST(GraphScaleTest, LabelsTooLongForTheirPlaceAreShortAndTrue) {
    struct Case {
        const char* mid;
        const char* small;
        const char* top;
        Labels values, counts;
    } cases[] = {
        {"1e308",
         "1",
         "1e308",
         {"1E+308", "1E+308", "1E+308", "1E+308", "1E+308", "1E+308", "1E+308"},
         {"0", "2E+307", "4E+307", "6E+307", "8E+307", "1E+308"}},
        {"-2.5e300",
         "1e299",
         "1.7e308",
         {"-4E+300", "-3.5E+300", "-3E+300", "-2.5E+300", "-2E+300", "-1.5E+300", "-1E+300"},
         {"0", "3.4E+307", "6.8E+307", "1.02E+308", "1.36E+308", "1.7E+308"}},
        {"1e19",
         "1e18",
         "1e19",
         {"-5E+18", "0.", "5E+18", "1E+19", "1.5E+19", "2E+19", "2.5E+19"},
         {"0", "2E+18", "4E+18", "6E+18", "8E+18", "1E+19"}},
        {"0",
         "1",
         "9.3e18",
         {"-15.", "-10.", "-5.", "0.", "5.", "10.", "15."},
         {"0", "1.86E+18", "3.72E+18", "5.58E+18", "7.44E+18", "9.3E+18"}},
        {"0",
         "1",
         "4.5E+20",
         {"-15.", "-10.", "-5.", "0.", "5.", "10.", "15."},
         {"0", "9E+19", "1.8E+20", "2.7E+20", "3.6E+20", "4.5E+20"}},
        // Long, but the short form would lose a digit the label shows: as
        // it is; exactly 1E+15 is short and true.
        {"1e15",
         "0.1",
         "1234567890123",
         {"999999999999998.5", "999999999999999.0", "999999999999999.5", "1E+15",
          "1000000000000000.5", "1000000000000001.0", "1000000000000001.5"},
         {"0", "246913578025", "493827156050", "740740734075", "987654312100", "1234567890125"}},
        // What fits stays in the scale's own format.
        {"123456.75",
         "0.25",
         "1e10",
         {"123453.00", "123454.25", "123455.50", "123456.75", "123458.00", "123459.25",
          "123460.50"},
         {"0", "2000000000", "4000000000", "6000000000", "8000000000", "10000000000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mid) + " " + c.small + " " + c.top);
        const GraphScaleEntry e = graphScaleFromTexts(c.mid, c.small, c.top);
        EXPECT_EQ(graphValueLabels(e, readings::scaleDecimals(c.mid, c.small)), c.values);
        Histogram h;
        h.start(e);
        EXPECT_EQ(graphCountLabels(h), c.counts);
        EXPECT_EQ(h.add(e.mid).kind, Histogram::Kind::Counted);
        EXPECT_FALSE(h.add(e.mid).rescaled);
    }
}
