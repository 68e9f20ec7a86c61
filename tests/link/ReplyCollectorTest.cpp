/*
 * Checks ReplyCollector, which gathers the bytes fed to it piece by piece and yields a reply at
 * the first carriage return, or gives one from quiet() once the line falls silent. The table test
 * feeds each stream whole, split in two at every position, and byte by byte, and expects the same
 * Outcome each time, so no result may hang on where a piece boundary falls. Rules set how an echo
 * of the command, a missing carriage return and a two-wire bus are treated.
 */
#include "link/ReplyCollector.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace meterlink;

namespace {

// Holds the reply feed() returned or, when none did, the one quiet() gave; equality checks every
// Reply field.
struct Outcome {
    bool complete = false; // feed() gave a reply
    ReplyCollector::Reply reply;
    bool operator==(const Outcome& o) const {
        return complete == o.complete && reply.ok == o.reply.ok && reply.text == o.reply.text &&
               reply.overflow == o.reply.overflow;
    }
};

// Lets gtest print a readable Outcome when an expectation fails.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << (o.complete ? "complete " : "quiet ") << (o.reply.ok ? "ok " : "failed ")
              << (o.reply.overflow ? "overflow " : "") << '"' << o.reply.text << '"';
}

// Feeds the pieces in turn; when no reply completes, the line goes quiet.
Outcome run(const ReplyCollector::Rules& rules, const std::vector<std::string>& pieces) {
    // A fresh collector for each run, so no case sees bytes left from another.
    ReplyCollector c(rules);
    for (const auto& p : pieces)
        if (auto r = c.feed(p)) return {true, *r};
    // Reached only when no piece completed a reply.
    return {false, c.quiet()};
}

struct Case {
    const char* what;
    std::string stream;
    bool acceptPartial;
    bool halfDuplex;
    Outcome expect;
};

ReplyCollector::Reply ok(std::string text) {
    return {true, std::move(text), false};
}
ReplyCollector::Reply failed(std::string text = {}) {
    return {false, std::move(text), false};
}

// All 256 byte values but the carriage return, line feed and NUL among them, so only the carriage
// return may end a reply.
const std::string kEveryByte = [] {
    std::string s;
    for (int b = 0; b < 256; ++b)
        if (b != '\r') s += static_cast<char>(b);
    return s;
}();

// Each stream gives the same reply however the line cuts it into pieces.
TEST(ReplyCollector, SameReplyWhereverTheStreamIsSplit) {
    // On a two-wire bus the last byte is dropped on quiet: "1234" gives "123", and "1" leaves
    // nothing, which fails. One byte past kReplyCap completes at once as an overflow, even with no
    // carriage return.
    const Case cases[] = {
        {"reading, line feed dropped", "+123.45\r\n", false, false, {true, ok("+123.45")}},
        {"bare carriage return", "\r", false, false, {true, ok("")}},
        {"ends at the first carriage return", "12\r34\r", false, false, {true, ok("12")}},
        {"our own command heard back", "*0B1\r", false, false, {true, failed("*0B1")}},
        {"command inside a longer reply is an answer",
         "*0B1x\r",
         false,
         false,
         {true, ok("*0B1x")}},
        {"every byte value", kEveryByte + "\r", false, false, {true, ok(kEveryByte)}},
        {"no carriage return, new firmware", "1234", false, false, {false, failed()}},
        {"no carriage return, old firmware", "1234", true, false, {false, ok("1234")}},
        {"old firmware on a two-wire bus", "1234", true, true, {false, ok("123")}},
        {"one character on a two-wire bus leaves nothing", "1", true, true, {false, failed("")}},
        {"longest reply",
         std::string(140, 'A') + "\r",
         false,
         false,
         {true, ok(std::string(140, 'A'))}},
        {"as much as the cap",
         std::string(kReplyCap, 'n') + "\r",
         false,
         false,
         {true, ok(std::string(kReplyCap, 'n'))}},
        {"more than the cap",
         std::string(kReplyCap + 1, 'n') + "\r",
         false,
         false,
         {true, {false, "", true}}},
        {"more than the cap, old firmware",
         std::string(kReplyCap + 1, 'n'),
         true,
         false,
         {true, {false, "", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReplyCollector::Rules rules;
        rules.command = "*0B1";
        rules.acceptPartial = c.acceptPartial;
        rules.halfDuplex = c.halfDuplex;
        EXPECT_EQ(run(rules, {c.stream}), c.expect) << "in one piece";
        // at runs up to the stream's size, so an empty first or last piece is tried too.
        for (size_t at = 0; at <= c.stream.size(); ++at)
            EXPECT_EQ(run(rules, {c.stream.substr(0, at), c.stream.substr(at)}), c.expect)
                << "split at " << at;
        std::vector<std::string> bytes;
        for (char b : c.stream)
            bytes.emplace_back(1, b);
        EXPECT_EQ(run(rules, bytes), c.expect) << "byte by byte";
    }
}

TEST(ReplyCollector, NothingMoreAfterTheReply) {
    ReplyCollector c({});
    ASSERT_TRUE(c.feed("7\r"));
    // After a reply further bytes are ignored: received() keeps only "7\r".
    EXPECT_FALSE(c.feed("8\r"));
    EXPECT_EQ(c.received(), "7\r");
}

TEST(ReplyCollector, QuietBeforeAnythingCameIsAFailure) {
    ReplyCollector::Rules rules;
    rules.acceptPartial = true;
    // Even when partial replies are accepted, quiet with nothing received fails.
    EXPECT_FALSE(ReplyCollector(rules).quiet().ok);
}

} // namespace
