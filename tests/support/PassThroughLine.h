#pragma once

// A line between the program and a far end that passes everything through;
// the line faults of the tests derive from it and change only what they
// change.

#include "FakeSerialPort.h"

class PassThroughLine : public FakePeer {
  public:
    explicit PassThroughLine(FakePeer& inner) : inner_(inner) {}

    void fromHost(const std::string& bytes, std::int64_t atUs, int baud, bool rts) override {
        inner_.fromHost(bytes, atUs, baud, rts);
    }
    std::string toHost(std::int64_t nowUs) override { return inner_.toHost(nowUs); }
    std::optional<std::int64_t> nextToHostUs(std::int64_t nowUs) override {
        return inner_.nextToHostUs(nowUs);
    }

  protected:
    FakePeer& inner_;
};
