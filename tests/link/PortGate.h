#pragma once

// Puts a far end (the simulated meter) on one port number only: what the
// program writes on any other port goes nowhere.

#include "PassThroughLine.h"

class PortGate : public PassThroughLine {
  public:
    PortGate(FakeSerialPort& port, FakePeer& inner, int portNumber)
        : PassThroughLine(inner), port_(port), portNumber_(portNumber) {
        port_.setPeer(this);
    }
    ~PortGate() override { port_.setPeer(nullptr); }

    void fromHost(const std::string& bytes, std::int64_t atUs, int baud, bool rts) override {
        if (port_.portNumber() == portNumber_) inner_.fromHost(bytes, atUs, baud, rts);
    }

  private:
    FakeSerialPort& port_;
    int portNumber_;
};
