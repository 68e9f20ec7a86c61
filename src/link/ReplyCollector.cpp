/*
 * Accumulates the port's bytes until the terminator arrives, the cap is passed, or the line goes
 * quiet. It then yields the reply once; later feeds are ignored.
 */
#include "link/ReplyCollector.h"

namespace meterlink {

std::optional<ReplyCollector::Reply> ReplyCollector::feed(std::string_view bytes) {
    if (done_) return std::nullopt;
    const std::size_t before = received_.size();
    received_.append(bytes);
    // Earlier bytes held no terminator, or the collector would be done, so the search starts at
    // the new piece.
    const std::size_t end = received_.find(rules_.terminator, before);
    if (end != std::string::npos && end <= rules_.cap) {
        done_ = true;
        Reply r;
        r.text = received_.substr(0, end);
        r.ok = r.text != rules_.command; // our own command heard back
        return r;
    }
    if (received_.size() > rules_.cap) {
        done_ = true;
        Reply r;
        r.overflow = true;
        return r;
    }
    return std::nullopt;
}

ReplyCollector::Reply ReplyCollector::quiet() const {
    Reply r;
    if (!rules_.acceptPartial) return r;
    r.text = received_;
    // On a half-duplex line the last byte is dropped.
    if (!r.text.empty() && rules_.halfDuplex) r.text.pop_back();
    r.ok = !r.text.empty();
    return r;
}

} // namespace meterlink
