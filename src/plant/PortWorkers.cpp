/*
 * Starts one EventThread per port group from byPort, each running `work`; the threads share the
 * count still running and the first fault, which waitAll() rethrows once every thread is joined.
 */
#include "plant/PortWorkers.h"

#include "platform/EventThread.h"

#include <utility>

namespace plant {

PortWorkers::PortWorkers(const Inventory& inventory, Work work, std::function<void()> onPortDone) {
    const auto groups = byPort(inventory);
    running_ = int(groups.size());
    for (const auto& group : groups)
        threads_.push_back(std::make_unique<platform::EventThread>([this, group, work, onPortDone] {
            try {
                work(group);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(faultMutex_);
                // The first fault wins; later ones are dropped.
                if (!fault_) fault_ = std::current_exception();
            }
            // Counted down before onPortDone runs, so done() inside it already counts this port.
            --running_;
            if (onPortDone) onPortDone();
        }));
}

PortWorkers::~PortWorkers() {
    threads_.clear();
}

void PortWorkers::waitAll() {
    for (const auto& t : threads_)
        t->wait();
    const std::lock_guard<std::mutex> lock(faultMutex_);
    if (fault_) std::rethrow_exception(std::exchange(fault_, nullptr));
}

} // namespace plant
