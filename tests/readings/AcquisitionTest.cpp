// The acquisition engine on fake time, against a port that holds its
// data-ready notification back until the count of bytes asked for waits,
// as a terminal's minimum count does.

#include "readings/Acquisition.h"
#include "FakeSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace meterlink;
using namespace session;

using readings::Acquisition;
using readings::Variant;

namespace {

// 9600 baud: a character every 1042 microseconds.
constexpr std::int64_t kCharUs = 10'000'000 / 9600;

struct Handed {
    std::string text;
    std::int64_t atUs;
};

class AcquisitionTest : public ::testing::Test {
  protected:
    FakeSession f;
    std::vector<Handed> handed;
    std::vector<std::string> samples; // the first whole reading, where the window takes one
    std::vector<std::string> kept;    // what the session's listener (the record) got
    std::int64_t nextUs = 0;          // where the scripted line stands

    void SetUp() override {
        f.port.open(1, "9600,n,8,1");
        f.s.link.CharTime = 1;
        f.s.meter.MeterAddr = "0";
        f.s.meter.setFamily(Family::Dpm);
        f.s.meter.MeterVersion = 0x40;
    }

    void start(Acquisition& acq) {
        acq.subscribe(
            [this](const std::string& r) {
                handed.push_back({r, f.clock.nowUs()});
            },
            [this](const std::string& r) { samples.push_back(r); });
        f.s.readings.readingKept = [this](const std::string& r) { kept.push_back(r); };
        acq.open();
        acq.startLoop();
        nextUs = f.clock.nowUs() + 50'000;
    }
    // A reading on the line `gapMs` after the last one: its bytes one at a
    // time at the rate (or all at once when the end character has come, as
    // an adapter that hands over whole pieces does). Returns when its end
    // character arrives.
    std::int64_t send(const std::string& reading, int gapMs, bool inOnePiece) {
        nextUs = std::max(nextUs, f.clock.nowUs()) + gapMs * 1000;
        for (std::size_t i = 0; i < reading.size(); ++i) {
            nextUs += kCharUs;
            if (!inOnePiece) f.port.deliverAt(nextUs, reading.substr(i, 1));
        }
        if (inOnePiece) f.port.deliverAt(nextUs, reading);
        return nextUs;
    }
    // The reading handed on with this text, if any.
    const Handed* find(const std::string& text) const {
        for (const Handed& h : handed)
            if (h.text == text) return &h;
        return nullptr;
    }
};

// Readings of one length, then a shorter one, then silence (or more of
// other lengths): each is handed on within a few character times of its end
// character, and none is lost, for every window's variant and whether the
// line hands the bytes over one at a time or in whole pieces.
TEST_F(AcquisitionTest, AShorterReadingIsHandedOnAtOnceNotWithTheNext) {
    for (Variant v : {Variant::List, Variant::Plot, Variant::Graph, Variant::Display}) {
        for (bool inOnePiece : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << "variant " << int(v) << " one piece " << inOnePiece);
            handed.clear();
            samples.clear();
            kept.clear();
            f.port.writes.clear();
            const bool withEnd = v == Variant::List || v == Variant::Display;
            auto as = [withEnd](const std::string& r) { return withEnd ? r + "\r" : r; };
            // List and Display take the first whole reading as their sample.
            const std::vector<std::string> sample =
                withEnd ? std::vector<std::string>{"+10.0"} : std::vector<std::string>{};
            {
                Acquisition acq(f.s, v);
                start(acq);
                send("0.0\r", 0, inOnePiece); // joined while a reading was under way
                const int sent = 15;
                for (int i = 0; i < sent; ++i)
                    send("+10.0\r", 100, inOnePiece);
                f.clock.advanceTo(nextUs + 10'000);
                // Every one the meter sent: the sample, and each of the
                // others handed on.
                EXPECT_EQ(samples, sample);
                EXPECT_EQ(std::count_if(handed.begin(), handed.end(),
                                        [&](const Handed& h) { return h.text == as("+10.0"); }),
                          sent - int(sample.size()));
                EXPECT_EQ(handed.size(), std::size_t(sent) - sample.size());
                EXPECT_EQ(kept, std::vector<std::string>(std::size_t(sent), "+10.0"));

                // Then silence for eight seconds.
                const std::int64_t shorterEnd = send("+9.9\r", 100, inOnePiece);
                f.clock.advanceTo(shorterEnd + 8'000'000);
                const Handed* shorter = find(as("+9.9"));
                ASSERT_NE(shorter, nullptr) << "never handed on";
                EXPECT_LT(shorter->atUs - shorterEnd, 50'000);

                // Lengths that go on changing, each alone on the line.
                const std::int64_t longerEnd = send("+11.0\r", 100, inOnePiece);
                const std::int64_t shortEnd = send("+7.5\r", 100, inOnePiece);
                f.clock.advanceTo(shortEnd + 1'000'000);
                const Handed* longer = find(as("+11.0"));
                const Handed* shortAgain = find(as("+7.5"));
                ASSERT_NE(longer, nullptr);
                ASSERT_NE(shortAgain, nullptr);
                EXPECT_LT(longer->atUs - longerEnd, 50'000);
                EXPECT_LT(shortAgain->atUs - shortEnd, 50'000);
                // All the meter sent, each once, in order: to the window
                // (after its sample) and to the session's listener.
                std::vector<std::string> texts, expected;
                for (const Handed& h : handed)
                    texts.push_back(h.text);
                for (int i = int(sample.size()); i < sent; ++i)
                    expected.push_back(as("+10.0"));
                for (const char* r : {"+9.9", "+11.0", "+7.5"})
                    expected.push_back(as(r));
                EXPECT_EQ(texts, expected);
                EXPECT_EQ(samples, sample);
                std::vector<std::string> all(std::size_t(sent), "+10.0");
                all.insert(all.end(), {"+9.9", "+11.0", "+7.5"});
                EXPECT_EQ(kept, all);
            }
            // On the wire: the start command, and the stop command at the end.
            ASSERT_EQ(f.port.writes.size(), 2u);
            EXPECT_EQ(f.port.writes[0].bytes, "*0A0\r");
            EXPECT_EQ(f.port.writes[1].bytes, "*0A1\r");
        }
    }
}

// Waking the program costs: the port wakes it once a reading begins and
// once its rest has come, not at every byte.
TEST_F(AcquisitionTest, AReadingByteByByteWakesTheProgramAboutOnce) {
    Acquisition acq(f.s, Variant::Plot);
    start(acq);
    send("0.0\r", 0, false);
    const int count = 200;
    for (int i = 0; i < count; ++i)
        send("+00012.3\r", 20, false);
    const int before = f.port.notifications;
    f.clock.advanceTo(nextUs + 10'000);
    EXPECT_EQ(acq.readingsHanded(), count);
    // Two a reading, and a few while synchronising; byte by byte would be nine.
    EXPECT_LE(f.port.notifications - before, 2 * count + 20);
    EXPECT_EQ(f.port.dataReadyThreshold(), 1) << "between readings, every byte";
}

// A meter that sends its readings back to back, byte by byte: the port
// gathers a whole reading before it wakes the program, once a reading;
// a shorter one, and then one after a pause, are still handed on within a
// few character times of their end character.
TEST_F(AcquisitionTest, ReadingsBackToBackWakeTheProgramOnceEach) {
    for (Variant v : {Variant::List, Variant::Plot, Variant::Graph, Variant::Display}) {
        SCOPED_TRACE(::testing::Message() << "variant " << int(v));
        handed.clear();
        f.port.writes.clear();
        const bool withEnd = v == Variant::List || v == Variant::Display;
        auto as = [withEnd](const std::string& r) { return withEnd ? r + "\r" : r; };
        {
            Acquisition acq(f.s, v);
            start(acq);
            send("2.3\r", 0, false);
            for (int i = 0; i < 20; ++i)
                send("+00012.3\r", 0, false);
            f.clock.advanceTo(nextUs + 1'000);
            const long settled = acq.readingsHanded();
            const int before = f.port.notifications;
            const int count = 200;
            for (int i = 0; i < count; ++i)
                send("+00012.4\r", 0, false);
            f.clock.advanceTo(nextUs + 1'000);
            EXPECT_EQ(acq.readingsHanded() - settled, count);
            EXPECT_LE(f.port.notifications - before, count + 10) << "about one a reading";
            ASSERT_NE(find(as("+00012.4")), nullptr);

            // Shorter, right behind the others, then silence.
            const std::int64_t shorterEnd = send("+12.5\r", 0, false);
            f.clock.advanceTo(shorterEnd + 2'000'000);
            const Handed* shorter = find(as("+12.5"));
            ASSERT_NE(shorter, nullptr) << "never handed on";
            EXPECT_LT(shorter->atUs - shorterEnd, 15 * kCharUs);

            // After the pause, back to back again, and a shorter one after a
            // pause of its own.
            for (int i = 0; i < 20; ++i)
                send("+00012.6\r", i == 0 ? 300 : 0, false);
            const std::int64_t lateEnd = send("+7.5\r", 300, false);
            f.clock.advanceTo(lateEnd + 1'000'000);
            ASSERT_NE(find(as("+00012.6")), nullptr);
            const Handed* late = find(as("+7.5"));
            ASSERT_NE(late, nullptr);
            EXPECT_LT(late->atUs - lateEnd, 15 * kCharUs);
            for (const Handed& h : handed)
                EXPECT_TRUE(h.text == as("+00012.3") || h.text == as("+00012.4") ||
                            h.text == as("+12.5") || h.text == as("+00012.6") ||
                            h.text == as("+7.5"))
                    << '"' << h.text << '"';
        }
        ASSERT_EQ(f.port.writes.size(), 2u);
        EXPECT_EQ(f.port.writes[0].bytes, "*0A0\r");
        EXPECT_EQ(f.port.writes[1].bytes, "*0A1\r");
    }
}

// A USB adapter hands the bytes over in blocks every few milliseconds, so
// the rest of a reading comes up to a block later than the line carried it:
// the program learns that lag and still wakes about once a reading, not
// once at the time the rest was due and again when its block comes. A
// shorter reading is still handed on soon after its block.
TEST_F(AcquisitionTest, ReadingsInAnAdaptersBlocksWakeTheProgramOnceEach) {
    // At 19200 baud, as the readings are streamed fastest.
    constexpr std::int64_t kBlockUs = 4'000, kChar19200Us = 10'000'000 / 19200;
    f.port.open(1, "19200,n,8,1");
    Acquisition acq(f.s, Variant::List);
    start(acq);
    // The line's characters with the time each ends, back to back.
    std::vector<std::pair<std::int64_t, char>> line;
    auto carry = [&](const std::string& reading) {
        for (char c : reading) {
            nextUs += kChar19200Us;
            line.push_back({nextUs, c});
        }
        return nextUs;
    };
    // Each block holds what the line carried since the one before.
    auto hand = [&] {
        std::size_t i = 0;
        for (std::int64_t at = (line.front().first / kBlockUs + 1) * kBlockUs; i < line.size();
             at += kBlockUs) {
            std::string block;
            for (; i < line.size() && line[i].first <= at; ++i)
                block += line[i].second;
            if (!block.empty()) f.port.deliverAt(at, block);
        }
        line.clear();
    };
    carry("2.3\r");
    for (int i = 0; i < 50; ++i)
        carry("+00012.3\r");
    hand();
    f.clock.advanceTo(nextUs + 10'000);
    const long settled = acq.readingsHanded();
    const int before = f.port.notifications + f.pump.timersRun;
    const int count = 300;
    nextUs = f.clock.nowUs();
    for (int i = 0; i < count; ++i)
        carry("+00012.4\r");
    const std::int64_t shorterEnd = carry("+12.5\r");
    hand();
    f.clock.advanceTo(shorterEnd + 2'000'000);
    EXPECT_EQ(acq.readingsHanded() - settled, count + 1);
    // Wake-ups: the port's notifications and the program's own timers.
    EXPECT_LE(f.port.notifications + f.pump.timersRun - before, count + count / 10)
        << "about one a reading";
    ASSERT_FALSE(handed.empty());
    EXPECT_EQ(handed.back().text, "+12.5\r");
    EXPECT_LT(handed.back().atUs - shorterEnd, kBlockUs + 15 * kChar19200Us);
}

} // namespace
