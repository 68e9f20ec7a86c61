#pragma once

// Runs work over an inventory one thread a port: the meters of a port one
// after another in that port's thread (a bus carries one exchange at a
// time), the ports side by side, so a slow or silent meter holds only its
// own port. Each thread makes its own session (port, clock, event pump)
// inside `work`: they belong to the thread that made them.

#include "plant/Inventory.h"

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {
class EventThread;
}

namespace plant {

class PortWorkers {
  public:
    // `meters`: one port's group (byPort), in file order.
    using Work = std::function<void(const std::vector<const InventoryMeter*>& meters)>;

    // Starts a thread for each port of `inventory`; `onPortDone` (may be
    // empty) is called from a port's thread when its work has returned.
    PortWorkers(const Inventory& inventory, Work work, std::function<void()> onPortDone = {});
    ~PortWorkers(); // waits for every port
    PortWorkers(const PortWorkers&) = delete;
    PortWorkers& operator=(const PortWorkers&) = delete;

    // Every port's work has returned.
    bool done() const { return running_.load() == 0; }
    // Waits for every port; a fault thrown by a port's work comes out here.
    void waitAll();

  private:
    std::atomic<int> running_{0};
    std::mutex faultMutex_;
    std::exception_ptr fault_;
    std::vector<std::unique_ptr<platform::EventThread>> threads_;
};

} // namespace plant
