#include "readings/ReadingCutter.h"

#include "SetupImageBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace session;

using readings::EndChars;
using readings::GetRdgSeps;
using readings::ReadingCutter;
using readings::Variant;
using Kind = ReadingCutter::Cut::Kind;

namespace {

// Reading i of a stream: "+" and seven digits, nine characters with the CR.
std::string reading(int i) {
    char b[16];
    std::snprintf(b, sizeof b, "+%07d\r", i);
    return b;
}

// The tail of a reading under way when the output was joined, then readings 1..n.
std::string joinedStream(int n) {
    std::string s = "012.3\r";
    for (int i = 1; i <= n; ++i)
        s += reading(i);
    return s;
}

struct Fed {
    std::vector<std::string> samples;
    std::vector<std::string> readings;
};

Fed feedChunks(ReadingCutter& c, const std::vector<std::string>& chunks, bool paused = false) {
    Fed out;
    for (const auto& chunk : chunks) {
        if (auto cut = c.feed(chunk, paused))
            (cut->kind == Kind::Sample ? out.samples : out.readings).push_back(cut->text);
    }
    return out;
}

std::vector<std::string> inPieces(const std::string& s, size_t size) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size(); i += size)
        out.push_back(s.substr(i, size));
    return out;
}

std::string withoutCr(std::string s) {
    if (!s.empty() && s.back() == '\r') s.pop_back();
    return s;
}

} // namespace

TEST(ReadingCutter, JoinedMidReadingEachVariantSynchronisesAsItsTableSays) {
    struct Case {
        Variant v;
        bool sample;
        int firstReading;
        bool endChar;
    } cases[] = {{Variant::List, true, 2, true},
                 {Variant::Display, true, 2, true},
                 {Variant::Plot, false, 1, false},
                 {Variant::Graph, false, 1, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.v));
        ReadingCutter c(k.v, "\r");
        const Fed f = feedChunks(c, inPieces(joinedStream(10), 1));
        ASSERT_EQ(f.samples.size(), k.sample ? 1u : 0u);
        if (k.sample) {
            EXPECT_EQ(f.samples[0], "+0000001");
        }
        std::vector<std::string> expected;
        for (int i = k.firstReading; i <= 10; ++i)
            expected.push_back(k.endChar ? reading(i) : withoutCr(reading(i)));
        EXPECT_EQ(f.readings, expected);
    }
}

// What a record of the readings gets: every reading from one end character
// to the next, however the stream is split and whatever the window's rule
// drops, never the text before the first end character, none while paused,
// and none whose start was thrown away at a flush.
TEST(ReadingCutter, EveryWholeReadingOfTheStreamIsThereForARecord) {
    std::string stream = joinedStream(12);
    std::vector<std::string> all;
    for (int i = 1; i <= 12; ++i)
        all.push_back(reading(i));
    for (Variant v : {Variant::List, Variant::Plot, Variant::Graph, Variant::Display}) {
        for (size_t size : {1u, 4u, 9u, 20u, 27u, 200u}) {
            SCOPED_TRACE(::testing::Message() << static_cast<int>(v) << " pieces of " << size);
            ReadingCutter c(v, "\r");
            std::vector<std::string> whole;
            for (const std::string& piece : inPieces(stream, size)) {
                c.feed(piece, false);
                whole.insert(whole.end(), c.wholeReadings().begin(), c.wholeReadings().end());
            }
            EXPECT_EQ(whole, all);
        }
    }

    ReadingCutter c(Variant::List, "\r");
    const auto wholeOf = [&c](const std::string& piece, bool paused) {
        c.feed(piece, paused);
        return c.wholeReadings();
    };
    using Texts = std::vector<std::string>;
    EXPECT_EQ(wholeOf("012.3\r" + reading(1) + reading(2) + "+00", false),
              (Texts{reading(1), reading(2)}));
    EXPECT_EQ(wholeOf("00003\r" + reading(4) + "+0", true), Texts{}); // paused
    EXPECT_EQ(wholeOf("000005\r" + reading(6), false), (Texts{reading(5), reading(6)}));
    c.feed("+000", false);
    c.flush(); // the start of reading 7 is thrown away
    EXPECT_EQ(wholeOf("0007\r" + reading(8), false), Texts{reading(8)});
}

TEST(ReadingCutter, PiecesNoLongerThanAReadingLoseNothing) {
    for (size_t size = 1; size <= 9; ++size) {
        SCOPED_TRACE(size);
        ReadingCutter c(Variant::List, "\r");
        const Fed f = feedChunks(c, inPieces(joinedStream(20), size));
        ASSERT_EQ(f.readings.size(), 19u);
        EXPECT_EQ(f.readings.front(), reading(2));
        EXPECT_EQ(f.readings.back(), reading(20));
    }
}

TEST(ReadingCutter, SplitAnywhereEveryReadingIsWholeAndInOrder) {
    const std::string stream = joinedStream(12) + joinedStream(12).substr(6);
    for (Variant v : {Variant::List, Variant::Plot, Variant::Graph, Variant::Display}) {
        for (size_t a = 0; a <= stream.size(); ++a) {
            for (size_t b = a; b <= stream.size(); b += 5) {
                ReadingCutter c(v, "\r");
                const Fed f = feedChunks(c, {stream.substr(0, a), stream.substr(a, b - a),
                                             stream.substr(b), reading(98), reading(99)});
                for (const std::string& r : f.readings) {
                    const std::string text = withoutCr(r);
                    ASSERT_EQ(text.size(), 8u) << static_cast<int>(v) << " split " << a << "," << b;
                    ASSERT_EQ(text[0], '+');
                    ASSERT_EQ(r.back() == '\r', v == Variant::List || v == Variant::Display);
                }
                // The last whole reading always comes through.
                ASSERT_FALSE(f.readings.empty());
                EXPECT_EQ(withoutCr(f.readings.back()), "+0000099");
            }
        }
    }
}

// A reader woken only once bytesToEndChar() bytes wait (what the port's
// data-ready threshold does) cuts the same samples and readings as one woken
// at every arrival, whether the line hands bytes over one at a time or in
// blocks, for every variant, a CR-LF meter, and readings longer than the
// others. (A reading shorter than any before may come with the start of the
// next, as from an adapter that hands bytes over in blocks: meters send
// readings of equal length.)
TEST(ReadingCutter, WaitingForTheRestOfTheReadingCutsAsWokenAtEveryArrival) {
    std::string crlf = "3\r";
    for (int i = 1; i <= 6; ++i)
        crlf += "\n" + reading(i);
    const std::string longer = "+1234567890\r";
    const std::string lengthsChange =
        joinedStream(3) + longer + reading(4) + reading(5) + longer + reading(6);
    for (const std::string& stream : {joinedStream(12), crlf, lengthsChange}) {
        for (size_t block : {1u, 2u, 4u, 8u, 13u}) {
            for (Variant v : {Variant::List, Variant::Plot, Variant::Graph, Variant::Display}) {
                ReadingCutter everyArrival(v, "\r");
                const Fed expected = feedChunks(everyArrival, inPieces(stream, block));

                ReadingCutter waiting(v, "\r");
                Fed got;
                size_t wakes = 0;
                std::string waitingAtPort;
                for (const std::string& arrival : inPieces(stream, block)) {
                    waitingAtPort += arrival;
                    if (waitingAtPort.size() < waiting.bytesToEndChar()) continue;
                    ++wakes;
                    if (auto cut = waiting.feed(waitingAtPort, false))
                        (cut->kind == Kind::Sample ? got.samples : got.readings)
                            .push_back(cut->text);
                    waitingAtPort.clear();
                }
                EXPECT_EQ(got.samples, expected.samples) << int(v) << " block " << block;
                EXPECT_EQ(got.readings, expected.readings) << int(v) << " block " << block;
                // Byte by byte until the sample has come, then once a reading.
                if (block == 1 && stream == crlf) {
                    EXPECT_EQ(wakes, 2 + 10 + 5u) << int(v);
                }
            }
        }
    }
    ReadingCutter fresh(Variant::List, "\r");
    EXPECT_EQ(fresh.bytesToEndChar(), 1u) << "the length is not known before synchronising";
}

TEST(ReadingCutter, ThreeReadingsInOneChunkAfterAStallGiveOnlyTheFirst) {
    ReadingCutter c(Variant::List, "\r");
    feedChunks(c, {"2.3\r", reading(1)}); // synchronised
    const auto cut = c.feed(reading(2) + reading(3) + reading(4) + "+000", false);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->text, reading(2));
    EXPECT_EQ(c.RdgBuf(), "+000");
    // The partial fourth reading is completed by the next arrival.
    EXPECT_EQ(c.feed("0005\r", false)->text, reading(5));
}

// A shorter reading in the same piece as the one before it is whole in
// the buffer after the pass: a pass over nothing new hands it on, so it
// never waits for the meter's next reading. Without one waiting, a pass
// over nothing does nothing.
TEST(ReadingCutter, AWholeReadingLeftBehindGetsAPassOfItsOwn) {
    ReadingCutter c(Variant::List, "\r");
    feedChunks(c, {"2.3\r", reading(1)});
    EXPECT_EQ(c.feed(reading(2) + "+9.9\r", false)->text, reading(2));
    EXPECT_TRUE(c.holdsEndChar());
    EXPECT_EQ(c.feed("", false)->text, "+9.9\r");
    EXPECT_FALSE(c.holdsEndChar());
    EXPECT_FALSE(c.feed("", false));
    EXPECT_FALSE(c.feed(reading(3).substr(0, 4), false));
    EXPECT_FALSE(c.feed("", false));
}

TEST(ReadingCutter, DisplayDropsTheReadingsBehindItsOwnButKeepsTheStartOfTheNext) {
    ReadingCutter c(Variant::Display, "\r");
    feedChunks(c, {"2.3\r", reading(1)});
    EXPECT_EQ(c.feed(reading(2) + "+00", false)->text, reading(2));
    EXPECT_EQ(c.RdgBuf(), "+00");
    EXPECT_EQ(c.feed("00003\r", false)->text, reading(3));
    // Behind a stall: the first whole reading is shown, the others dropped,
    // the start of the next kept.
    EXPECT_EQ(c.feed(reading(4) + reading(5) + reading(6) + "+0", false)->text, reading(4));
    EXPECT_EQ(c.RdgBuf(), "+0");
    EXPECT_EQ(c.feed("000007\r", false)->text, reading(7));
}

// An adapter hands the line over in blocks that end anywhere in a reading:
// the Display shows whole readings only, newer each time.
TEST(ReadingCutter, DisplayFedInBlocksShowsOnlyWholeReadings) {
    const std::string stream = joinedStream(40);
    for (size_t block = 1; block <= 30; ++block) {
        SCOPED_TRACE(block);
        ReadingCutter c(Variant::Display, "\r");
        const Fed f = feedChunks(c, inPieces(stream, block));
        ASSERT_FALSE(f.readings.empty());
        int last = 1; // the sample
        for (const std::string& r : f.readings) {
            ASSERT_EQ(r.size(), 9u) << r;
            const int n = std::stoi(r.substr(1));
            ASSERT_EQ(r, reading(n));
            EXPECT_GT(n, last);
            last = n;
        }
    }
}

TEST(ReadingCutter, PausedEveryPassFlushesAndNothingIsHandedOn) {
    ReadingCutter c(Variant::List, "\r");
    feedChunks(c, {"2.3\r", reading(1)});
    const Fed paused = feedChunks(c, {reading(2), reading(3) + "+00", "000"}, true);
    EXPECT_TRUE(paused.readings.empty());
    EXPECT_EQ(c.RdgBuf(), "000"); // a pass without an end character goes on collecting
    c.feed("04\r", true);
    EXPECT_EQ(c.RdgBuf(), "");
    // Continue does not synchronise again: the first reading may be a tail.
    EXPECT_EQ(c.feed("0005\r", false)->text, "0005\r");
    EXPECT_EQ(c.feed(reading(6), false)->text, reading(6));
}

TEST(ReadingCutter, TextWithoutAnEndCharacterKeepsOnlyTheNewest4KiB) {
    ReadingCutter c(Variant::List, "\x03");
    std::string garbage;
    for (int i = 0; i < 10000; ++i)
        garbage += static_cast<char>('A' + i % 26);
    for (const auto& piece : inPieces(garbage, 700))
        c.feed(piece, false);
    EXPECT_EQ(c.RdgBuf().size(), readings::kMaxRdgBuf);
    EXPECT_EQ(c.RdgBuf(), garbage.substr(garbage.size() - readings::kMaxRdgBuf));
}

TEST(ReadingCutter, RestartSynchronisesAgain) {
    ReadingCutter c(Variant::Plot, "\r");
    feedChunks(c, {"2.3\r", reading(1)});
    c.restart();
    EXPECT_FALSE(c.feed(reading(2), false));
    EXPECT_EQ(c.feed(reading(3), false)->text, "+0000003");
}

TEST(EndCharacters, ComeFromTheSetupAsTheFamilyKeepsThem) {
    const std::string custom = setupImageWith({{123, 0x21}, {125, 0x03}, {127, 0x0A}});
    const std::string nulFirst = setupImageWith({{123, 0x21}, {125, 0x00}, {127, ';'}});
    const std::string plain = setupImageWith({{123, 0x01}, {125, 0x03}, {127, 0x0A}});
    struct Case {
        const char* what;
        std::string image;
        std::int16_t type;
        std::int16_t version;
        std::string sep, sep2;
    } cases[] = {
        {"before Get Setup", "", 1, 0x40, "\r", std::string(1, '\0')},
        {"no custom bit", plain, 1, 0x40, "\r", std::string(1, '\0')},
        {"DPM, ETX and LF", custom, 1, 0x40, "\x03", "\n"},
        {"weight meter", custom, 2, 0x40, "\x03", "\n"},
        {"NUL first", nulFirst, 1, 0x40, ";", ""},
        {"no version", custom, 1, 0, "\r", std::string(1, '\0')},
        {"type 8", custom, 8, 0x40, "\r", std::string(1, '\0')},
        // A counter's choice lies beyond the image, which reads 0 there.
        {"counter", custom, 3, 0x50, "\r", std::string(1, '\0')},
        {"counter transmitter", custom, 7, 0x50, "\r", std::string(1, '\0')},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const EndChars e = GetRdgSeps(k.image, familyOf(k.type), k.version);
        EXPECT_EQ(e.RdgSep, k.sep);
        EXPECT_EQ(e.RdgSep2, k.sep2);
    }
}

TEST(Markers, ReplaceTheEndCharactersOneForOne) {
    EXPECT_EQ(readings::substituteMarkers("\n+12.3\x03", "\x03", "\n"), "t+12.3p");
    EXPECT_EQ(readings::substituteMarkers("+12.3\r", "\r", std::string(1, '\0')), "+12.3p");
    EXPECT_EQ(readings::substituteMarkers("+1;2;", ";", ""), "+1p2p");
    EXPECT_EQ(readings::substituteMarkers(std::string("+1\0", 3), std::string(1, '\0'), ""),
              std::string("+1\0", 3));
}

TEST(Markers, AreSubstitutedWhereTheWindowsSetupSaysSo) {
    const std::string customEnd = setupImageWith({{123, 0x21}});
    const std::string setupBit4 = setupImageWith({{53, 0x10}});
    using readings::substitutesMarkers;
    EXPECT_TRUE(substitutesMarkers(Variant::List, customEnd, Family::Dpm));
    EXPECT_FALSE(substitutesMarkers(Variant::List, customEnd, Family::Handheld));
    EXPECT_FALSE(substitutesMarkers(Variant::List, setupBit4, Family::Dpm));
    EXPECT_TRUE(substitutesMarkers(Variant::Display, setupBit4, Family::Handheld));
    EXPECT_FALSE(substitutesMarkers(Variant::Display, customEnd, Family::Dpm));
    for (Variant v : {Variant::Plot, Variant::Graph})
        EXPECT_FALSE(substitutesMarkers(v, customEnd + setupBit4, Family::Dpm));
    EXPECT_FALSE(substitutesMarkers(Variant::List, "", Family::Dpm));
}
