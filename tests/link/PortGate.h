#pragma once

// Puts a far end (the simulated meter) on one port number only: what the
// program writes on any other port goes nowhere.

#include "PassThroughLine.h"
#include "SimMeterPeer.h"

#include <memory>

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

// A simulated meter of `family` at `address` and `baud` on `sim`, heard on
// port `portNumber` only.
inline std::unique_ptr<PortGate> meterOnPort(FakeSerialPort& port, SimMeterPeer& sim,
                                             int portNumber, int family, int address, int baud) {
    sim::MeterConfig cfg;
    cfg.family = family;
    cfg.address = address;
    cfg.baud = baud;
    sim.addMeter(cfg);
    return std::make_unique<PortGate>(port, sim, portNumber);
}
