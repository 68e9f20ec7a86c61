#pragma once

// Reads the meters of one port (for meterctl watch), on a Session of its own
// (made in the thread that runs it: a session and its port, clock and pump
// belong to one thread). A streaming meter has its port to itself: its
// continuous output is cut by the acquisition engine as capture does. The
// meters of a bus are polled: the Latest command to each in turn, each at
// its own interval. A port lost goes through the one reconnect routine
// (the meter is resumed only when it is the same), a meter that does not
// answer its poll is identified again at its next turn; neither ever holds
// another port.

#include "link/MeterIdentity.h"
#include "plant/Inventory.h"
#include "session/Session.h"

#include <functional>
#include <string>
#include <vector>

namespace plant {

// What a port reader tells of its meters.
class ReaderSink {
  public:
    virtual ~ReaderSink() = default;
    virtual void online(const InventoryMeter& m, const meterlink::MeterIdentity& id) = 0;
    virtual void reconnecting(const InventoryMeter& m, const std::string& why) = 0;
    // The reading as the recording keeps it, taken at `when`.
    virtual void reading(const InventoryMeter& m, const platform::LocalTime& when,
                         const std::string& reading) = 0;
    // Once a turn of the reader (at least every quarter of a second).
    virtual void turn() {}
};

class PortReader {
  public:
    // `meters`: one port's group, in file order. The session's port is the
    // one they hang on (by number: ComPort; else the port opens its path).
    PortReader(session::Session& s, std::vector<const InventoryMeter*> meters, ReaderSink& sink);

    // Reads until `stopAsked` is true (whoever sets it wakes s.pump); a
    // streaming meter's output is stopped and the link closed at the end.
    void run(const std::function<bool()>& stopAsked);

  private:
    bool openAndIdentify();
    bool identify(std::size_t i);
    void readStream();
    void pollBus();
    bool reconnectPort();
    void use(std::size_t i);
    void setOnline(std::size_t i);
    void setLost(std::size_t i, const std::string& why);
    meterlink::MeterIdentity identityOf(std::size_t i) const;
    // Waits until `untilUs` or a stop, and while `forPort` the port's loss;
    // false on those. A pause between attempts to open it waits regardless.
    bool waitUntil(std::int64_t untilUs, bool forPort = true);
    bool stopped() const { return stopAsked_ && stopAsked_(); }
    bool portGone() const { return !lost_.empty() || !s_.LinkPort.isOpen(); }
    std::string portName() const;

    session::Session& s_;
    std::vector<const InventoryMeter*> meters_;
    ReaderSink& sink_;
    std::function<bool()> stopAsked_;
    std::vector<session::MeterState> states_; // each meter as identification left it
    std::vector<bool> known_;                 // identified at least once
    std::vector<bool> online_;
    std::string lost_; // why the port went away
};

} // namespace plant
