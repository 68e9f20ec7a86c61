// The Telnet framing of rfc2217:// ports, as a pure reader and writer.

#include "platform/Telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace platform::telnet;
using Kind = Event::Kind;

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

struct StreamCase {
    const char* name;
    std::string wire;
    std::string data;
    std::vector<Event> events;
};

std::vector<StreamCase> streamCases() {
    return {
        {"plain data", "+0012.3\r", "+0012.3\r", {}},
        {"a doubled IAC is one data byte 255",
         bytes({'A', 255, 255, 'B', 255, 255, 255, 255}),
         bytes({'A', 255, 'B', 255, 255}),
         {}},
        {"option requests between data",
         bytes({'8', 255, WILL, OptSuppressGoAhead, '0', 255, DO, OptComPort, '\r'}),
         "80\r",
         {{Kind::Will, OptSuppressGoAhead, {}}, {Kind::Do, OptComPort, {}}}},
        {"all four verbs",
         bytes({255, WILL, 1, 255, WONT, 2, 255, DO, 3, 255, DONT, 4}),
         "",
         {{Kind::Will, 1, {}}, {Kind::Wont, 2, {}}, {Kind::Do, 3, {}}, {Kind::Dont, 4, {}}}},
        {"the server's answer to a rate, a 255 escaped inside",
         bytes({255, SB, OptComPort, 101, 0, 0, 255, 255, 0, 255, SE, 'x'}),
         "x",
         {{Kind::Subnegotiation, OptComPort, bytes({101, 0, 0, 255, 0})}}},
        {"a line-state notification, then data 255",
         bytes({255, SB, OptComPort, 106, 0x60, 255, SE, 255, 255}),
         bytes({255}),
         {{Kind::Subnegotiation, OptComPort, bytes({106, 0x60})}}},
        {"a bare command (no operation)",
         bytes({'a', 255, 241, 'b'}),
         "ab",
         {{Kind::Command, 241, {}}}},
        {"a subnegotiation broken off by a request",
         bytes({255, SB, OptComPort, 107, 255, DO, 3, 'z'}),
         "z",
         {{Kind::Subnegotiation, OptComPort, bytes({107})}, {Kind::Do, 3, {}}}},
    };
}

Fed feedAll(const std::vector<std::string>& pieces) {
    Reader reader;
    Fed all;
    for (const std::string& p : pieces) {
        Fed f = reader.feed(p);
        all.data += f.data;
        all.events.insert(all.events.end(), f.events.begin(), f.events.end());
    }
    return all;
}

// The same stream whole, cut in two at every position, in three at every
// pair of positions and byte by byte: the same data and the same events.
TEST(TelnetReader, SameDataAndEventsWhereverTheStreamIsCut) {
    for (const StreamCase& c : streamCases()) {
        SCOPED_TRACE(c.name);
        auto check = [&](const std::vector<std::string>& pieces, const std::string& how) {
            const Fed f = feedAll(pieces);
            EXPECT_EQ(f.data, c.data) << how;
            EXPECT_EQ(f.events, c.events) << how;
        };
        check({c.wire}, "whole");
        for (size_t i = 0; i <= c.wire.size(); ++i) {
            check({c.wire.substr(0, i), c.wire.substr(i)}, "cut at " + std::to_string(i));
            for (size_t j = i; j <= c.wire.size(); ++j)
                check({c.wire.substr(0, i), c.wire.substr(i, j - i), c.wire.substr(j)},
                      "cut at " + std::to_string(i) + " and " + std::to_string(j));
        }
        std::vector<std::string> single;
        for (char b : c.wire)
            single.emplace_back(1, b);
        check(single, "byte by byte");
    }
}

// Every byte value the meter may send or be sent goes through escape and
// the reader unchanged, however the escaped stream is cut.
TEST(TelnetReader, EveryByteValueSurvivesEscapeAndRead) {
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    all += bytes({255, 255, 0, 255});
    const std::string wire = escape(all);
    EXPECT_EQ(wire.size(), all.size() + 4) << "each 255 doubled, nothing else";
    for (size_t i = 0; i <= wire.size(); ++i) {
        const Fed f = feedAll({wire.substr(0, i), wire.substr(i)});
        ASSERT_EQ(f.data, all) << "cut at " << i;
        EXPECT_TRUE(f.events.empty());
    }
}

// A server that opens a subnegotiation and never ends it, or sends one far
// longer than any answer, is not kept whole: the reader holds at most 4096
// bytes of it, and reads on normally once the subnegotiation ends.
TEST(TelnetReader, AnEndlessSubnegotiationIsNotKeptWhole) {
    Reader r;
    r.feed(bytes({IAC, SB, OptComPort}));
    const std::string junk(1 << 20, 'x');
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(r.feed(junk).events.empty());
    const Fed f = r.feed(bytes({IAC, SE}) + "+1.0\r");
    ASSERT_EQ(f.events.size(), 1u);
    EXPECT_EQ(f.events[0].payload.size(), 4096u);
    EXPECT_EQ(f.data, "+1.0\r");
}

TEST(TelnetWriter, ComPortCommandsAreByteExact) {
    const struct {
        const char* name;
        std::string built;
        std::string wire;
    } cases[] = {
        {"rate 9600", setBaudRate(9600), bytes({255, SB, 44, 1, 0, 0, 0x25, 0x80, 255, SE})},
        {"rate 19200", setBaudRate(19200), bytes({255, SB, 44, 1, 0, 0, 0x4B, 0x00, 255, SE})},
        {"a rate with a byte 255 escaped", setBaudRate(0xFF00),
         bytes({255, SB, 44, 1, 0, 0, 255, 255, 0, 255, SE})},
        {"8 data bits", setDataSize(8), bytes({255, SB, 44, 2, 8, 255, SE})},
        {"no parity", setParity(ParityNone), bytes({255, SB, 44, 3, 1, 255, SE})},
        {"1 stop bit", setStopSize(StopBitsOne), bytes({255, SB, 44, 4, 1, 255, SE})},
        {"no flow control", setControl(ControlNoFlow), bytes({255, SB, 44, 5, 1, 255, SE})},
        {"DTR on", setControl(ControlDtrOn), bytes({255, SB, 44, 5, 8, 255, SE})},
        {"DTR off", setControl(ControlDtrOff), bytes({255, SB, 44, 5, 9, 255, SE})},
        {"RTS on", setControl(ControlRtsOn), bytes({255, SB, 44, 5, 11, 255, SE})},
        {"RTS off", setControl(ControlRtsOff), bytes({255, SB, 44, 5, 12, 255, SE})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.built, c.wire) << c.name;
}

TEST(TelnetWriter, TheServersRateAnswerIsReadBack) {
    Reader reader;
    const Fed f = reader.feed(bytes({255, SB, 44, 101, 0, 0, 0x4B, 0x00, 255, SE}));
    ASSERT_EQ(f.events.size(), 1u);
    EXPECT_EQ(baudRateAnswer(f.events[0]), 19200u);
    // The rate the program sent (client's number, not the answer's) and a
    // short payload are no answer.
    EXPECT_FALSE(baudRateAnswer({Kind::Subnegotiation, 44, bytes({1, 0, 0, 0x4B, 0x00})}));
    EXPECT_FALSE(baudRateAnswer({Kind::Subnegotiation, 44, bytes({101, 0, 0x4B})}));
}

// An option event without a payload (built in steps: g++ 12 at -O2 takes a
// braced empty payload inside a table for one that may be uninitialised).
Event ev(Kind kind, unsigned char option) {
    Event e;
    e.kind = kind;
    e.option = option;
    return e;
}

// The server's greeting as a real one sends it, answered: what the program
// offered is not asked again, what it does not do is refused, and the
// server's agreement to the serial settings is seen.
TEST(TelnetOptions, AnswersOnlyWhatChangesAndSeesTheComPortAgreement) {
    Options o;
    const std::string offer = o.offer();
    EXPECT_EQ(offer, bytes({255, WILL, 0, 255, WILL, 3, 255, WILL, 44, 255, DO, 0, 255, DO, 3}));
    EXPECT_FALSE(o.comPortAgreed());
    const struct {
        Event event;
        std::string answer;
    } steps[] = {
        {ev(Kind::Will, OptSuppressGoAhead), ""}, // asked for already
        {ev(Kind::Do, OptSuppressGoAhead), ""},   // offered already
        {ev(Kind::Will, OptEcho), bytes({255, DONT, OptEcho})},
        {ev(Kind::Dont, OptEcho), ""}, // never agreed: nothing to say
        {ev(Kind::Do, OptBinary), ""},
        {ev(Kind::Will, OptBinary), ""},
        {ev(Kind::Do, 24), bytes({255, WONT, 24})}, // terminal type: not ours
        {ev(Kind::Do, OptComPort), ""},
        {ev(Kind::Wont, OptBinary), bytes({255, DONT, OptBinary})},
        {ev(Kind::Wont, OptBinary), ""}, // once only
        {ev(Kind::Will, OptBinary), bytes({255, DO, OptBinary})},
    };
    for (const auto& step : steps)
        EXPECT_EQ(o.answer(step.event), step.answer)
            << "kind " << int(step.event.kind) << " option " << int(step.event.option);
    EXPECT_EQ(o.comPortAgreed(), true);

    Options refused;
    refused.offer();
    EXPECT_EQ(refused.answer({Kind::Dont, OptComPort, {}}), bytes({255, WONT, OptComPort}));
    EXPECT_EQ(refused.comPortAgreed(), false);
}

// A server that repeats its requests without end, fed through the reader
// and answered piece by piece as the port does: each refusal is said once,
// an option switched on and off over and over is followed only a few times,
// and what is answered stays a handful of bytes however long the flood.
TEST(TelnetOptions, AFloodOfRequestsIsAnsweredABoundedNumberOfTimes) {
    const struct {
        const char* name;
        std::string request;
        std::string answers; // to the whole flood
    } cases[] = {
        {"refused options asked again and again",
         bytes({IAC, WILL, OptComPort, IAC, DO, OptComPort, IAC, DO, OptEcho, IAC, WILL,
                OptSuppressGoAhead}),
         bytes({IAC, DONT, OptComPort, IAC, WONT, OptEcho})},
        {"an agreed option switched off and on without end",
         bytes({IAC, DONT, OptBinary, IAC, DO, OptBinary, IAC, WONT, OptBinary, IAC, WILL,
                OptBinary}),
         bytes({IAC, WONT, OptBinary, IAC, WILL, OptBinary, IAC, DONT, OptBinary,
                IAC, DO,   OptBinary, IAC, WONT, OptBinary, IAC, WILL, OptBinary,
                IAC, DONT, OptBinary, IAC, DO,   OptBinary})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reader reader;
        Options options;
        options.offer();
        std::string piece;
        for (int i = 0; i < 1000; ++i)
            piece += c.request;
        std::string answers;
        for (int turn = 0; turn < 100; ++turn)
            for (const Event& e : reader.feed(piece).events)
                answers += options.answer(e);
        ASSERT_LT(answers.size(), 100u) << "answered with " << answers.size() << " bytes";
        EXPECT_EQ(answers, c.answers);
    }
}

} // namespace
