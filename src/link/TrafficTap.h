#pragma once

// The one place that sees what goes over the line: the transport hands it
// every line it puts on the wire and every reply it collects, the
// acquisition each piece of the continuous output it reads. With nobody
// listening (link.traffic null) each of those places costs one test of a
// pointer: no copy, no formatting.

#include <string_view>

enum class TrafficDirection { Sent, Received };

class TrafficSink {
  public:
    virtual ~TrafficSink() = default;
    virtual void onTraffic(TrafficDirection direction, std::string_view bytes) = 0;
};
