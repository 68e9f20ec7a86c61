#pragma once

// The one place that sees what goes over the line: the transport hands it
// every line it puts on the wire and every reply it collects, the
// acquisition each piece of the continuous output it reads. With nobody
// listening (link.traffic null) each of those places costs one test of a
// pointer: no copy, no formatting.

#include <string_view>

namespace meterlink {

enum class TrafficDirection { Sent, Received };

class TrafficSink {
  public:
    virtual ~TrafficSink() = default;
    // A line sent, or a whole reply (however its receive ended).
    virtual void onTraffic(TrafficDirection direction, std::string_view bytes) = 0;
    // A piece of the meter's continuous output as it was read: pieces fall
    // anywhere, a byte at a time or many readings at once.
    virtual void onStream(std::string_view bytes) = 0;
};

} // namespace meterlink
