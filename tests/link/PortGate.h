#pragma once

// Puts a far end (the simulated meter) on one port number only: what the
// program writes on any other port goes nowhere.

#include "FakeSerialPort.h"

class PortGate : public FakePeer {
  public:
    PortGate(FakeSerialPort& port, FakePeer& inner, int portNumber)
        : port_(port), inner_(inner), portNumber_(portNumber) {
        port_.setPeer(this);
    }
    ~PortGate() override { port_.setPeer(nullptr); }

    void fromHost(const std::string& bytes, std::int64_t atUs, int baud, bool rts) override {
        if (port_.portNumber() == portNumber_) inner_.fromHost(bytes, atUs, baud, rts);
    }
    std::string toHost(std::int64_t nowUs) override { return inner_.toHost(nowUs); }
    std::optional<std::int64_t> nextToHostUs(std::int64_t nowUs) override {
        return inner_.nextToHostUs(nowUs);
    }

  private:
    FakeSerialPort& port_;
    FakePeer& inner_;
    int portNumber_;
};
