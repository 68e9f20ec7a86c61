#pragma once

// Cuts the meter's one-line answer out of the bytes that arrive, piece by
// piece. Pure: the transport feeds it what the port gives and tells it when
// the line went quiet; time and the port stay outside.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace meterlink {

// The longest answer a meter gives: 35 words of four hex digits and the
// carriage return.
inline constexpr std::size_t kLongestReply = 35 * 4 + 1;
// What is collected for one reply at most. Leaves room for a few stray
// bytes in front of the longest answer; a line that brings more is noise.
inline constexpr std::size_t kReplyCap = 256;

class ReplyCollector {
  public:
    struct Rules {
        char terminator = '\r';
        std::string command;        // what was sent: heard back, it is no answer
        bool acceptPartial = false; // old firmware may leave out the carriage return
        bool halfDuplex = false; // ... and on a two-wire bus its last character is not part of it
        std::size_t cap = kReplyCap;
    };
    struct Reply {
        bool ok = false;
        std::string text;      // the answer without its carriage return
        bool overflow = false; // more than the cap came without a carriage return
    };

    explicit ReplyCollector(Rules rules) : rules_(std::move(rules)) {}

    // Takes the next piece. Returns the reply once it is complete: at the
    // first carriage return (what follows it is dropped), or as a failure
    // when more than the cap came without one.
    std::optional<Reply> feed(std::string_view bytes);

    // The line stayed quiet after part of a reply: taken without its
    // carriage return only for old firmware, and never when empty.
    Reply quiet() const;

    const std::string& received() const { return received_; }

  private:
    Rules rules_;
    std::string received_;
    bool done_ = false;
};

} // namespace meterlink
