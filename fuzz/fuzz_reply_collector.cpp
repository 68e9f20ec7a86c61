// The reply collector: the same bytes give the same reply however the port
// cuts them into pieces; a reply never holds its carriage return nor more
// than the cap; our own command heard back is no answer; after quiet, a
// partial reply is taken only for old firmware and never empty.

#include "FuzzCheck.h"
#include "link/ReplyCollector.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace meterlink;

namespace {

struct Outcome {
    std::optional<ReplyCollector::Reply> reply;
    ReplyCollector::Reply quiet;
};

Outcome collect(const ReplyCollector::Rules& rules, std::string_view bytes,
                const std::vector<std::size_t>& cuts) {
    ReplyCollector c(rules);
    Outcome out;
    std::size_t from = 0;
    auto piece = [&](std::size_t to) {
        auto r = c.feed(bytes.substr(from, to - from));
        from = to;
        if (r) {
            FUZZ_CHECK(!out.reply); // one reply per collector
            out.reply = r;
        }
    };
    for (std::size_t cut : cuts)
        if (cut > from && cut < bytes.size()) piece(cut);
    piece(bytes.size());
    out.quiet = c.quiet();
    return out;
}

bool same(const ReplyCollector::Reply& a, const ReplyCollector::Reply& b) {
    return a.ok == b.ok && a.text == b.text && a.overflow == b.overflow;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::uint8_t flags = data[0];
    ReplyCollector::Rules rules;
    rules.acceptPartial = flags & 1;
    rules.halfDuplex = flags & 2;
    rules.cap = (flags & 4) ? 8 + data[1] % 64 : kReplyCap;
    std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    // What was sent: the first few bytes of the stream, so the echo is heard.
    rules.command = std::string(bytes.substr(0, (flags >> 3) % 8));

    std::vector<std::size_t> oneByOne, some;
    for (std::size_t i = 1; i < bytes.size(); ++i)
        oneByOne.push_back(i);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (static_cast<std::uint8_t>(bytes[i]) % 7 == 3) some.push_back(i);

    const Outcome whole = collect(rules, bytes, {});
    for (const auto* cuts : {&oneByOne, &some}) {
        const Outcome split = collect(rules, bytes, *cuts);
        FUZZ_CHECK(whole.reply.has_value() == split.reply.has_value());
        if (whole.reply) FUZZ_CHECK(same(*whole.reply, *split.reply));
        // What came after a reply is no longer collected: quiet only counts before one.
        if (!whole.reply) FUZZ_CHECK(same(whole.quiet, split.quiet));
    }

    const std::size_t cr = bytes.find('\r');
    if (whole.reply) {
        const auto& r = *whole.reply;
        FUZZ_CHECK(r.text.size() <= rules.cap);
        FUZZ_CHECK(r.text.find('\r') == std::string::npos);
        if (r.overflow) {
            FUZZ_CHECK(!r.ok && r.text.empty());
            FUZZ_CHECK(cr == std::string_view::npos || cr > rules.cap);
            FUZZ_CHECK(bytes.size() > rules.cap);
        } else {
            FUZZ_CHECK(cr != std::string_view::npos && cr <= rules.cap);
            FUZZ_CHECK(r.text == bytes.substr(0, cr));
            FUZZ_CHECK(r.ok == (r.text != rules.command));
        }
    } else {
        // No reply yet: no carriage return within the cap, nothing past it.
        FUZZ_CHECK(cr == std::string_view::npos);
        FUZZ_CHECK(bytes.size() <= rules.cap);
        if (!rules.acceptPartial) FUZZ_CHECK(!whole.quiet.ok);
        if (whole.quiet.ok) {
            FUZZ_CHECK(!whole.quiet.text.empty());
            FUZZ_CHECK(whole.quiet.text.size() <= rules.cap);
            const std::size_t kept = bytes.size() - (rules.halfDuplex ? 1 : 0);
            FUZZ_CHECK(whole.quiet.text == bytes.substr(0, kept));
        }
    }
    return 0;
}
