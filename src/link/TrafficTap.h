#pragma once

// The one place that sees what goes over the line: the transport hands it
// every line it puts on the wire and every reply it collects, the
// acquisition each piece of the continuous output it reads. With nobody
// listening (link.traffic null) each of those places costs one test of a
// pointer: no copy, no formatting.

#include <string_view>

namespace meterlink {

// Sent and Received are bytes on the wire; LinkEvent is what happened to the
// link itself (the port lost, an attempt to bring it back, its return), in
// words.
enum class TrafficDirection { Sent, Received, LinkEvent };

class TrafficSink {
  public:
    virtual ~TrafficSink() = default;
    // A line sent, or a whole reply (however its receive ended).
    virtual void onTraffic(TrafficDirection direction, std::string_view bytes) = 0;
    // A piece of the meter's continuous output as it was read: pieces fall
    // anywhere, a byte at a time or many readings at once.
    virtual void onStream(std::string_view bytes) = 0;
    // Something happened to the link itself, in words ("link lost: ...").
    virtual void onLinkEvent(std::string_view words) { (void)words; }
};

} // namespace meterlink
