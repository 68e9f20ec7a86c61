#pragma once

// The simulated meter behind a FakeSerialPort, on fake time: window and
// logic tests drive the real code against it with no real waiting.
//
//   sim::MeterConfig cfg;
//   cfg.family = 1; cfg.address = 12; cfg.baud = 9600;
//   SimMeterPeer peer;
//   peer.addMeter(cfg);
//   fake.port.setPeer(&peer);
//   ... peer.meter(0).nv[0x15], peer.meter(0).faults.echo = true, peer.commands() ...
//
// The meters read the bytes at the rate set on the port (another rate:
// they hear junk and stay silent). A reply's first byte arrives the meter's
// turn-around time (20 ms unless configured) after the command's carriage
// return has arrived, and its bytes follow at the character time of the
// rate (10 bits a byte). Continuous output is made as time passes, for as
// long as it runs.

#include "FakeSerialPort.h"

#include "Bus.h"
#include "Meter.h"
#include "MeterConfig.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class SimMeterPeer : public FakePeer {
  public:
    explicit SimMeterPeer(sim::BusMode mode = sim::BusMode::Rs232) : bus_(mode) {}

    sim::Meter& addMeter(const sim::MeterConfig& cfg) { return bus_.addMeter(cfg); }
    sim::Meter& meter(size_t i) { return bus_.meter(i); }
    size_t meterCount() const { return bus_.meterCount(); }

    // Every line the meters heard, without its carriage return, with the
    // time (us) its last byte arrived. Text sent without a carriage return
    // shows as a line of its own with terminated = false.
    const std::vector<sim::HeardLine>& commands() const { return bus_.commands(); }
    // Just the texts of commands(), for quick comparisons.
    std::vector<std::string> commandTexts() const;

    // A two-wire RS-485 bus: the program hears its own transmission.
    void setHalfDuplex(bool on) {
        bus_.setMode(on ? sim::BusMode::Rs485Half : sim::BusMode::Rs485Full);
    }
    void setBusMode(sim::BusMode mode) { bus_.setMode(mode); }
    sim::BusMode busMode() const { return bus_.mode(); }
    sim::Bus& bus() { return bus_; }

    // The port the adapter fault acts on: when the bus's adapter vanishes
    // (bus().setAdapterGoneAtUs), this port is pulled out at that time.
    void attachPort(FakeSerialPort* port) { port_ = port; }

    // FakePeer
    void fromHost(const std::string& bytes, std::int64_t atUs, int baud, bool rts) override;
    std::string toHost(std::int64_t nowUs) override;
    std::optional<std::int64_t> nextToHostUs(std::int64_t nowUs) override;

  private:
    void pullOutIfGone(std::int64_t nowUs);

    sim::Bus bus_;
    FakeSerialPort* port_ = nullptr;
    bool pulledOut_ = false;
};
