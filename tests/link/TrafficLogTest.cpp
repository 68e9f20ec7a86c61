/*
 * These tests cover the log of what goes over the meter link and how its lines are turned into
 * text. The formatting functions render bytes as readable text and as hex, and lay out a line as a
 * fixed-width time, a direction arrow and the bytes. The fixture runs a FakeSession against a
 * simulated meter on a fake port and clock, with a TrafficLog attached. The tests show the log on
 * the link only while its view is open or a file is logging. They also cover its cap on kept
 * lines, its splitting of continuous output at the reading separator, and its file writes held
 * until the clock moves on.
 */
#include "link/TrafficLog.h"
#include "link/Identify.h"
#include "link/Transport.h"

#include "FakeOutputFile.h"
#include "FakeSession.h"
#include "SimMeterPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace meterlink;
using namespace session;

namespace {

// Printable bytes stay as they are. NUL, CR and LF get names, other bytes become two upper-case
// hex digits in angle brackets, and '<' itself is bracketed.
TEST(TrafficText, ControlAndHighBytesAreShownReadablyAndUnambiguously) {
    const struct {
        std::string bytes, readable, hex;
    } cases[] = {
        {"*0B1\r", "*0B1<CR>", "2A 30 42 31 0D"},
        {std::string("\0", 1), "<NUL>", "00"},
        {"\r\n", "<CR><LF>", "0D 0A"},
        {"\x1B", "<1B>", "1B"},
        {"\x7F\x80\xFF", "<7F><80><FF>", "7F 80 FF"},
        {"<CR>", "<3C>CR>", "3C 43 52 3E"}, // typed text never reads as a control character
        {"+00012.3 ~", "+00012.3 ~", "2B 30 30 30 31 32 2E 33 20 7E"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.readable);
        EXPECT_EQ(readableBytes(c.bytes), c.readable);
        EXPECT_EQ(hexBytes(c.bytes), c.hex);
    }
    const TrafficLine sent{1234, TrafficDirection::Sent, "*0A0\r"};
    const TrafficLine heard{98765432, TrafficDirection::Received, "+1\r"};
    // The time is right-aligned in 9 columns and followed by a 6-character arrow field, so the
    // bytes start at column 15: 5 spaces plus "1234", then "  ->  ".
    EXPECT_EQ(formatTrafficLine(sent, false), "     1234  ->  *0A0<CR>");
    EXPECT_EQ(formatTrafficLine(heard, false), " 98765432  <-  +1<CR>");
    const std::string withHex = formatTrafficLine(sent, true);
    // 15 columns of time and arrow plus the 8 characters of "*0A0<CR>" give the 23 checked here.
    EXPECT_EQ(withHex.substr(0, 23), "     1234  ->  *0A0<CR>");
    EXPECT_EQ(withHex.substr(withHex.size() - 14), "2A 30 41 30 0D");
    // The readable parts are 8 and 6 characters long, so equal offsets for "2A" and "2B" prove the
    // shorter line is padded before its hex.
    EXPECT_EQ(withHex.find("2A"), formatTrafficLine(heard, true).find("2B"))
        << "the hex column starts at the same place on every line";
    // What happened to the link is words, not bytes: no hex column.
    const TrafficLine event{5, TrafficDirection::LinkEvent, "link lost: the device went away"};
    // A link event uses "--" and takes no hex column even when hex is asked for.
    EXPECT_EQ(formatTrafficLine(event, false), "        5  --  link lost: the device went away");
    EXPECT_EQ(formatTrafficLine(event, true), "        5  --  link lost: the device went away");
}

class TrafficOnTheLine : public ::testing::Test {
  protected:
    FakeSession fs;
    Session& s = fs.s;
    SimMeterPeer peer;

    // The chooser callbacks are empty lambdas, so no meter-type choice is offered while the tests
    // identify.
    void SetUp() override {
        fs.port.setPeer(&peer);
        s.settings.ComPort = 2;
        s.settings.BaudIdx = 5;
        s.chooseMeterTypeModal = [] {};
        s.offerMeterType = [] {};
    }
    // Adds a family-1 meter at 9600 baud and returns it so a test can set its faults.
    sim::Meter& meter(int address) {
        sim::MeterConfig cfg;
        cfg.family = 1;
        cfg.address = address;
        cfg.baud = 9600;
        return peer.addMeter(cfg);
    }
    // Keeps the bytes with their trailing CR, to compare with the wire.
    static std::vector<std::string> sentTexts(const TrafficLog& log) {
        std::vector<std::string> out;
        for (const TrafficLine& l : log.lines())
            if (l.direction == TrafficDirection::Sent) out.push_back(l.bytes);
        return out;
    }
};

TEST_F(TrafficOnTheLine, IdentificationShowsEveryLineSentAndEveryReplyInOrder) {
    meter(12);
    TrafficLog log(s);
    // The view is opened before identifying; a log with nobody listening is not on the link and
    // keeps nothing.
    log.setViewOpen(true);
    OpenAndIdentify(s);
    ASSERT_FALSE(s.link.CommFail);

    // Every line the meter heard is a sent line of the log, in order, as it
    // went on the wire.
    std::vector<std::string> heard;
    // The simulator's command texts lack the CR that ends each line sent.
    for (const std::string& t : peer.commandTexts())
        heard.push_back(t + "\r");
    EXPECT_EQ(sentTexts(log), heard);
    // Each question is followed by its reply: directions alternate where the
    // meter answered, and the times never go back.
    ASSERT_GE(log.lines().size(), 2u);
    EXPECT_EQ(log.lines().back().direction, TrafficDirection::Received);
    EXPECT_EQ(log.lines().back().bytes.back(), '\r');
    // Each line is compared with its predecessor, so a received line after a received line shows a
    // reply split in two.
    for (std::size_t i = 1; i < log.lines().size(); ++i) {
        EXPECT_LE(log.lines()[i - 1].ms, log.lines()[i].ms);
        if (log.lines()[i].direction == TrafficDirection::Received) {
            EXPECT_EQ(log.lines()[i - 1].direction, TrafficDirection::Sent)
                << "a reply is one line, not one a piece (line " << i << ")";
        }
    }
}

TEST_F(TrafficOnTheLine, AJunkReplyIsOneLineWithEveryByteReadable) {
    sim::Meter& m = meter(0);
    // The port is opened directly and the address set by hand, so ask sends "*0B1\r" with no
    // identification before it. The log made after that sees only this one exchange.
    openPort(s, false);
    s.meter.MeterAddr = "0";
    TrafficLog log(s);
    log.setViewOpen(true);
    m.faults.garbage = true;
    ask(s, "B1");
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0].bytes, "*0B1\r");
    const TrafficLine& junk = log.lines()[1];
    EXPECT_EQ(junk.direction, TrafficDirection::Received);
    ASSERT_FALSE(junk.bytes.empty());
    // This proves the junk holds NUL or high bytes, since otherwise the printable check below
    // would show nothing. `c & 0x80` catches high bytes whether char is signed or not.
    EXPECT_TRUE(std::any_of(junk.bytes.begin(), junk.bytes.end(), [](char c) {
        return c == 0 || (c & 0x80);
    })) << "the simulator's junk holds NUL or high bytes";
    const std::string shown = formatTrafficLine(junk, false);
    for (char c : shown)
        EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << "byte " << int(static_cast<unsigned char>(c));
    EXPECT_NE(shown.find(readableBytes(junk.bytes)), std::string::npos);
}

TEST_F(TrafficOnTheLine, NobodyListeningLeavesTheLineAloneAndKeepsNothing) {
    meter(0);
    openPort(s, false);
    s.meter.MeterAddr = "0";
    TrafficLog log(s);
    // A log only made, with no view open and no file, is not on the link, so the ask below goes
    // unrecorded.
    EXPECT_EQ(s.link.traffic, nullptr);
    ask(s, "B1");
    log.setViewOpen(true);
    EXPECT_EQ(s.link.traffic, &log);
    log.setViewOpen(false);
    EXPECT_EQ(s.link.traffic, nullptr);
    ask(s, "B1");
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(log.added(), 0u);
}

// With kScreenLines + 5 lines taken, the 5 oldest are dropped, so "*0B5\r" leads. added() still
// counts all of them.
TEST_F(TrafficOnTheLine, TheViewKeepsTheNewestLinesWhileTheFileGetsEveryOne) {
    auto record = std::make_shared<FakeFileRecord>();
    TrafficLog log(s);
    log.setViewOpen(true);
    log.logTo(std::make_unique<FakeOutputFile>(record), "traffic.log");
    const std::size_t total = TrafficLog::kScreenLines + 5;
    for (std::size_t i = 0; i < total; ++i)
        log.onTraffic(TrafficDirection::Sent, "*0B" + std::to_string(i) + "\r");
    EXPECT_EQ(log.lines().size(), TrafficLog::kScreenLines);
    EXPECT_EQ(log.lines().front().bytes, "*0B5\r");
    EXPECT_EQ(log.added(), total);

    // File output is buffered and written once the fake clock moves 1000 ms, as a single write.
    EXPECT_TRUE(record->writes.empty()) << "buffered: the disk is not touched a line at a time";
    fs.clock.advanceMs(1000);
    ASSERT_EQ(record->writes.size(), 1u);
    // Every line in the file ends in a newline, so the newline count equals the lines taken.
    EXPECT_EQ(std::count(record->bytes.begin(), record->bytes.end(), '\n'), long(total));
    EXPECT_EQ(record->bytes.substr(0, 21), "        0  ->  *0B0<C");

    // The view closed: the file still listens.
    log.setViewOpen(false);
    // With a file still logging, closing the view leaves the log on the link.
    EXPECT_EQ(s.link.traffic, &log);
    log.onTraffic(TrafficDirection::Received, "+1\r");
    fs.clock.advanceMs(1000);
    EXPECT_EQ(record->writes.size(), 2u);
    EXPECT_EQ(log.added(), total) << "nothing kept for a closed view";

    log.clear();
    EXPECT_TRUE(log.lines().empty());
}

// The continuous output is shown a reading a line, at the meter's end
// character, stamped with the time its first byte was read, however the
// port cut it; the file gets the same lines as the view.
TEST_F(TrafficOnTheLine, ContinuousOutputIsOneLineAReadingHoweverThePortCutsIt) {
    struct Case {
        const char* name;
        std::string endChar;
        std::string stream;
        std::vector<std::size_t> pieces; // sizes; the last piece takes the rest
    };
    // In each stream every reading ends in the end character: 27 bytes in three readings of 9 for
    // the CR stream.
    const std::string cr = "+00008.7\r+00008.8\r-00012.5\r";
    // The literal is split because a hex escape takes every hex digit after it; "\x0212" would be
    // a single character.
    const std::string hash = "\x02"
                             "12.5#\x02"
                             "12.6#\x02"
                             "-3#";
    // For example, {5, 14} on the CR stream gives "+0000", then "8.7\r+00008.8\r-" with two ends
    // in it, then the last 8 bytes.
    const Case cases[] = {
        {"whole", "\r", cr, {}},
        {"a byte at a time", "\r", cr, std::vector<std::size_t>(cr.size(), 1)},
        {"odd pieces", "\r", cr, {1, 8, 3, 7, 2}},
        {"a piece holding two ends", "\r", cr, {5, 14}},
        {"the setup's end character", "#", hash, std::vector<std::size_t>(hash.size(), 1)},
        {"the setup's, odd pieces", "#", hash, {4, 1, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The separator is set per case and put back to CR after the loop, so later tests see the
        // default.
        s.readings.RdgSep = c.endChar;
        auto record = std::make_shared<FakeFileRecord>();
        TrafficLog log(s);
        log.setViewOpen(true);
        log.logTo(std::make_unique<FakeOutputFile>(record), "traffic.log");

        // Each piece is read 1 ms after the one before it.
        std::vector<std::int64_t> readAt(c.stream.size());
        std::size_t at = 0;
        // The clock moves 1 ms before each piece and stamps every byte of it. Once the listed
        // sizes run out, the rest of the stream goes as one piece.
        for (std::size_t n = 0; at < c.stream.size(); ++n) {
            const std::size_t size = n < c.pieces.size() ? c.pieces[n] : c.stream.size() - at;
            fs.clock.advanceMs(1);
            for (std::size_t i = at; i < at + size; ++i)
                readAt[i] = s.clock.nowMs();
            log.onStream(std::string_view(c.stream).substr(at, size));
            at += size;
        }
        log.onTraffic(TrafficDirection::Sent, "*0A1\r");

        std::vector<TrafficLine> expected;
        // Each expected reading runs to the first end character at or after `from` and is stamped
        // with its first byte's time. With pieces {1, 8, ...}, "+00008.7\r" takes the first
        // piece's time though it ends in the second.
        for (std::size_t from = 0; from < c.stream.size();) {
            const std::size_t end = c.stream.find(c.endChar[0], from) + 1;
            expected.push_back(
                {readAt[from], TrafficDirection::Received, c.stream.substr(from, end - from)});
            from = end;
        }
        expected.push_back({s.clock.nowMs(), TrafficDirection::Sent, "*0A1\r"});
        ASSERT_EQ(log.lines().size(), expected.size());
        std::string file;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(log.lines()[i].bytes, expected[i].bytes) << "line " << i;
            EXPECT_EQ(log.lines()[i].ms, expected[i].ms) << "line " << i;
            EXPECT_EQ(log.lines()[i].direction, expected[i].direction) << "line " << i;
            // The file holds the same layout as the view, each line ended by CR LF.
            file += formatTrafficLine(expected[i], false) + "\r\n";
        }
        // flushFile writes the buffer without waiting for the clock.
        log.flushFile();
        EXPECT_EQ(record->bytes, file);
    }
    s.readings.RdgSep = "\r";
}

// A reading cut short stands as far as it came before whatever goes on the
// line next; a stream without its end character comes in lines of a
// bounded length; replies stay one a line, whatever they hold.
TEST_F(TrafficOnTheLine, AReadingCutShortAndAStreamWithoutEndsStillShow) {
    TrafficLog log(s);
    log.setViewOpen(true);
    // Both pieces are held until an end character comes; the sent line below closes them as
    // "+00008.".
    log.onStream("+000");
    log.onStream("08.");
    EXPECT_TRUE(log.lines().empty()) << "a reading is shown once it is whole";
    log.onTraffic(TrafficDirection::Sent, "*0A1\r");
    log.onTraffic(TrafficDirection::Received, "+1\r+2\r");
    log.onStream("7\r");
    ASSERT_EQ(log.lines().size(), 4u);
    EXPECT_EQ(log.lines()[0].bytes, "+00008.");
    EXPECT_EQ(log.lines()[1].bytes, "*0A1\r");
    EXPECT_EQ(log.lines()[2].bytes, "+1\r+2\r") << "a reply is never cut";
    EXPECT_EQ(log.lines()[3].bytes, "7\r");

    // The link's own events are lines of their own too, after the reading
    // they cut short.
    log.clear();
    log.onStream("+00");
    // A link event likewise closes the partial reading before it.
    log.onLinkEvent("link lost: the device went away");
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0].bytes, "+00");
    EXPECT_EQ(log.lines()[1].direction, TrafficDirection::LinkEvent);
    EXPECT_EQ(log.lines()[1].bytes, "link lost: the device went away");

    log.clear();
    // Twice the longest stream line plus 10 bytes with no end character give two full lines, with
    // the last 10 bytes held.
    const std::string junk(TrafficLog::kLongestStreamLine * 2 + 10, 'x');
    for (char ch : junk)
        log.onStream(std::string(1, ch));
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0].bytes.size(), TrafficLog::kLongestStreamLine);
    EXPECT_EQ(log.lines()[1].bytes.size(), TrafficLog::kLongestStreamLine);

    // Nobody listening: the rest of that reading is not kept for later.
    log.setViewOpen(false);
    log.setViewOpen(true);
    log.onStream("+5\r");
    ASSERT_EQ(log.lines().size(), 3u);
    EXPECT_EQ(log.lines()[2].bytes, "+5\r");
}

TEST_F(TrafficOnTheLine, AFailedLogWriteStopsTheFileWithAMessageAndTheViewGoesOn) {
    auto record = std::make_shared<FakeFileRecord>();
    TrafficLog log(s);
    // Only a file is attached here, with no view open, so the file alone puts the log on the link.
    log.logTo(std::make_unique<FakeOutputFile>(record), "/mnt/usb/traffic.log");
    log.onTraffic(TrafficDirection::Sent, "*0B1\r");
    // The fake file now reports a full disk. The write at the next 1000 ms tick fails, and the
    // message names the path and the system's reason.
    record->full = true;
    fs.clock.advanceMs(1000);
    ASSERT_EQ(fs.dialogs.shown.size(), 1u);
    EXPECT_EQ(fs.dialogs.shown[0].text,
              "The traffic log could not be written to /mnt/usb/traffic.log (No space left on "
              "device). Logging to the file has stopped.");
    EXPECT_FALSE(log.logging());
    EXPECT_EQ(s.link.traffic, nullptr) << "nobody listens any more";
    // Later ticks show no further dialog once logging to the file has stopped.
    fs.clock.advanceMs(5000);
    EXPECT_EQ(fs.dialogs.shown.size(), 1u) << "said once";
}

} // namespace
