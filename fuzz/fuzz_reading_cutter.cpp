// The reading cutter: readings never hold an end character (but the one
// the List and Display keep at their end); the buffer stays within its cap;
// and a stream of readings of equal length is cut into those readings
// however it is split, with none lost when the reader waits for
// bytesToEndChar() bytes before each pass.

#include "FuzzCheck.h"
#include "readings/ReadingCutter.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using readings::ReadingCutter;
using readings::Variant;

namespace {

void checkCut(const ReadingCutter& c, const ReadingCutter::Cut& cut, bool keepsEndChar) {
    const char sep = c.endChar();
    std::string_view body = cut.text;
    if (cut.kind == ReadingCutter::Cut::Kind::Reading && keepsEndChar) {
        FUZZ_CHECK(!body.empty() && body.back() == sep);
        body.remove_suffix(1);
    }
    FUZZ_CHECK(body.find(sep) == std::string_view::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const auto variant = static_cast<Variant>(data[0] % 4);
    const bool keepsEnd = readings::rulesFor(variant).keepsEndChar;
    const std::string sep(1, static_cast<char>(data[1]));
    const std::uint8_t shape = data[2];
    const std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);

    // Any bytes, in pieces of any size, some passes paused.
    {
        ReadingCutter c(variant, sep);
        std::size_t at = 0;
        std::size_t n = 0;
        while (at < rest.size()) {
            const std::size_t len = 1 + (static_cast<std::uint8_t>(rest[at]) * 37u + n) % 997;
            const auto chunk = rest.substr(at, len);
            at += chunk.size();
            const bool paused = (shape >> (n++ % 8)) & 1 && (shape & 0x80);
            if (const auto cut = c.feed(chunk, paused)) {
                // Paused, no reading is handed on (the sample still is).
                FUZZ_CHECK(!paused || cut->kind == ReadingCutter::Cut::Kind::Sample);
                checkCut(c, *cut, keepsEnd);
            }
            FUZZ_CHECK(c.RdgBuf().size() <= readings::kMaxRdgBuf + chunk.size());
            if (c.RdgBuf().find(c.endChar()) == std::string::npos)
                FUZZ_CHECK(c.RdgBuf().size() <= readings::kMaxRdgBuf);
            // Paused, a pass that cut throws everything away; one without
            // an end character goes on collecting.
            if (paused && chunk.find(c.endChar()) != std::string_view::npos)
                FUZZ_CHECK(c.RdgBuf().empty());
        }
    }

    // Readings of equal length: a partial reading, then whole ones.
    const char sc = sep.empty() ? '\r' : sep[0];
    const std::size_t length = 2 + shape % 24; // with its end character
    std::string partial;
    std::vector<std::string> whole;
    std::string current;
    for (char ch : rest) {
        if (ch == sc) ch = static_cast<char>(ch ^ 0x20);
        if (partial.size() < (shape >> 3) % 8) {
            partial += ch;
            continue;
        }
        current += ch;
        if (current.size() + 1 == length) {
            whole.push_back(current + sc);
            current.clear();
        }
    }
    if (whole.size() < 3) return 0;
    std::string stream = partial;
    for (const auto& w : whole)
        stream += w;

    // Split one: pieces of any size. Every reading handed on is one of the
    // stream's whole readings.
    auto isWhole = [&](const std::string& text, ReadingCutter::Cut::Kind kind) {
        const std::string withEnd =
            (kind == ReadingCutter::Cut::Kind::Reading && keepsEnd) ? text : text + sc;
        for (const auto& w : whole)
            if (w == withEnd) return true;
        return false;
    };
    {
        ReadingCutter c(variant, sep);
        std::size_t at = 0;
        for (std::size_t n = 0; at < stream.size(); ++n) {
            const std::size_t len = 1 + (static_cast<std::uint8_t>(stream[at]) + n) % 61;
            const auto cut = c.feed(std::string_view(stream).substr(at, len), false);
            at += len;
            if (cut) {
                checkCut(c, *cut, keepsEnd);
                FUZZ_CHECK(isWhole(cut->text, cut->kind));
            }
        }
    }
    // Split two: waiting for bytesToEndChar() before each pass. Once the
    // loop runs, each pass hands on the reading that just ended, none lost.
    {
        ReadingCutter c(variant, sep);
        std::size_t at = 0;
        std::size_t readingsSeen = 0;
        bool running = false;
        while (at < stream.size()) {
            const std::size_t len = c.bytesToEndChar();
            FUZZ_CHECK(len >= 1);
            const auto cut = c.feed(std::string_view(stream).substr(at, len), false);
            at += len;
            if (running) {
                FUZZ_CHECK(at > stream.size() || cut.has_value());
                if (!cut) break;
                FUZZ_CHECK(cut->kind == ReadingCutter::Cut::Kind::Reading);
                FUZZ_CHECK((at - partial.size()) % length == 0);
                const std::string& expected = whole[(at - partial.size()) / length - 1];
                FUZZ_CHECK(cut->text == (keepsEnd ? expected : expected.substr(0, length - 1)));
                ++readingsSeen;
            }
            running = c.synchronised() && c.readingLength() == length;
        }
        FUZZ_CHECK(readingsSeen + 4 >= whole.size());
    }
    return 0;
}
