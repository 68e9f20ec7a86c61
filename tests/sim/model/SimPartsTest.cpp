// The simulated meter's parts on their own: the framer that cuts command
// lines, the masked remote display, the transmitter's pacing and the
// continuous output's timing.

#include "CommandFramer.h"
#include "ContinuousOutput.h"
#include "RemoteDisplay.h"
#include "Transmitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Framed {
    std::vector<std::string> lines;
    std::string raw;
};

Framed frame(sim::CommandFramer& framer, const std::string& bytes) {
    Framed out;
    for (char b : bytes) {
        switch (framer.feed(b)) {
        case sim::CommandFramer::Heard::Line:
            out.lines.push_back(framer.takeLine());
            break;
        case sim::CommandFramer::Heard::Raw:
            out.raw += b;
            break;
        case sim::CommandFramer::Heard::Nothing:
            break;
        }
    }
    return out;
}

TEST(CommandFramer, CutsLinesAndPassesRawBytesOn) {
    const std::string tooLong = "*" + std::string(600, 'A') + "\r";
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
        std::string raw;
    } cases[] = {
        {"one line", "*0B1\r", {"*0B1"}, ""},
        {"raw bytes around a line", "ab*0B1\rcd", {"*0B1"}, "abcd"},
        {"every asterisk starts afresh", "****0A1\r", {"*0A1"}, ""},
        {"lines one after another", "*0X\r*1B1\r", {"*0X", "*1B1"}, ""},
        {"a line with no text", "*\r", {"*"}, ""},
        // Past 512 bytes the line is dropped; what follows is outside any line.
        {"an overlong line", tooLong, {}, std::string(88, 'A') + "\r"},
        {"a NUL and high bytes stay in the line",
         std::string("*0H\0\xFF\r", 6),
         {std::string("*0H\0\xFF", 5)},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::CommandFramer framer;
        const Framed got = frame(framer, c.bytes);
        EXPECT_EQ(got.lines, c.lines);
        EXPECT_EQ(got.raw, c.raw);
    }
}

TEST(CommandFramer, UnreadableBytesBreakTheLineUnderWay) {
    sim::CommandFramer framer;
    frame(framer, "*0B");
    framer.reset();
    const Framed got = frame(framer, "1\r*0B2\r");
    EXPECT_EQ(got.raw, "1\r");
    EXPECT_EQ(got.lines, std::vector<std::string>{"*0B2"});
}

TEST(RemoteDisplay, MaskPicksTheShownCharacters) {
    const sim::DisplayMask mask{'<', '>', 2, 3};
    const struct {
        const char* what;
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"skip two, show three", "<xxABCDE", "ABC"},
        {"stop before the show count", "<xxAB>", "AB"},
        {"stop while skipping shows nothing", "<x>", ""},
        {"bytes before the start are passed over", "zz<xxABC", "ABC"},
        {"a second message replaces the first", "<xxABC><yyDE>", "DE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::RemoteDisplay display;
        for (char b : c.bytes)
            display.hearMasked(b, mask);
        EXPECT_EQ(display.text(), c.shown);
    }

    // Clearing drops a message under way as well as the text shown.
    sim::RemoteDisplay display;
    for (char b : std::string("<xxA"))
        display.hearMasked(b, mask);
    display.clear();
    for (char b : std::string("BC>"))
        display.hearMasked(b, mask);
    EXPECT_EQ(display.text(), "");
}

TEST(Transmitter, PacesBytesAndWaitsForTheTransmissionBefore) {
    sim::Transmitter tx;
    // 9600 baud: a byte every 1041 us (10 bits).
    tx.send("AB", 1000, 9600);
    EXPECT_EQ(tx.freeAtUs(), 1000 + 2083);
    tx.send("CDE", 0, 9600, 2, 50'000); // in pieces of two, 50 ms apart
    const auto bytes = tx.takeUpTo(1'000'000);
    ASSERT_EQ(bytes.size(), 5u);
    const std::int64_t at[] = {2041, 3083, 4124, 5166, 5166 + 50'000 + 1041};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        EXPECT_EQ(bytes[i].byte, "ABCDE"[i]) << i;
        EXPECT_EQ(bytes[i].atUs, at[i]) << i;
    }
    EXPECT_FALSE(tx.nextUs());
}

TEST(ContinuousOutput, PeriodOrLineTimeWhicheverIsLonger) {
    sim::ContinuousOutput out(100);
    out.start(5000);
    out.start(9000); // already running: the first reading keeps its time
    EXPECT_EQ(out.nextUs(), 5000);
    out.sent(5000, 20'000);
    EXPECT_EQ(out.nextUs(), 105'000);
    out.sent(105'000, 150'000); // a slow line: back to back
    EXPECT_EQ(out.nextUs(), 255'000);
    // Silenced past three readings: the next one is the first still to come.
    out.skipUntil(555'000);
    EXPECT_EQ(out.nextUs(), 655'000);
    out.stop();
    EXPECT_FALSE(out.on());
}

} // namespace
