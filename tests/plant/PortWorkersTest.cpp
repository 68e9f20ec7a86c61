// One thread a port over an inventory: the meters of a port one after
// another in its thread, the ports side by side, and in each thread the
// event pump a port's session waits on.

#include "plant/PortWorkers.h"

#include "platform/QtClock.h"
#include "platform/QtEventPump.h"

#include "CoreApp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

using plant::InventoryMeter;

const char* const kPlant = R"(meters:
  - {name: a1, port: "2", address: 1, read: poll 5}
  - {name: b, port: /dev/ttyUSB0}
  - {name: a2, port: "2", address: 2, read: poll 5}
  - {name: c, port: "tcp://192.0.2.1:4001"}
  - {name: a3, port: "2", address: 3, read: poll 5}
)";

struct PortWorkersTest : ::testing::Test, CoreAppFirst {
    const plant::Inventory inv = plant::parseInventory(kPlant, "plant.yaml");
};

TEST_F(PortWorkersTest, EachPortInAThreadOfItsOwnItsMetersInFileOrder) {
    std::mutex m;
    std::condition_variable allBegun;
    int begun = 0;
    bool sideBySide = true;
    std::map<std::string, std::vector<std::string>> order; // port -> its meters as worked
    std::map<std::string, std::thread::id> threadOf;
    {
        plant::PortWorkers workers(inv, [&](const std::vector<const InventoryMeter*>& meters) {
            std::unique_lock<std::mutex> lock(m);
            // No port finishes before every port has begun: they run at once.
            // (The wait's limit only keeps a failing run from hanging.)
            ++begun;
            allBegun.notify_all();
            if (!allBegun.wait_for(lock, std::chrono::seconds(20), [&] { return begun == 3; }))
                sideBySide = false;
            for (const InventoryMeter* meter : meters) {
                order[meter->port].push_back(meter->name);
                threadOf[meter->name] = std::this_thread::get_id();
            }
        });
        workers.waitAll();
        EXPECT_TRUE(workers.done());
    }
    EXPECT_TRUE(sideBySide);
    EXPECT_EQ(order["2"], (std::vector<std::string>{"a1", "a2", "a3"}));
    EXPECT_EQ(order["/dev/ttyUSB0"], std::vector<std::string>{"b"});
    EXPECT_EQ(order["tcp://192.0.2.1:4001"], std::vector<std::string>{"c"});
    EXPECT_EQ(threadOf["a1"], threadOf["a3"]);
    EXPECT_NE(threadOf["a1"], threadOf["b"]);
    EXPECT_NE(threadOf["b"], threadOf["c"]);
    EXPECT_NE(threadOf["a1"], std::this_thread::get_id());
}

// A port's session is made in its thread: a call its pump schedules before
// any wait must run during the first wait (a thread without an event
// dispatcher would drop it, and a port's data notice with it).
TEST_F(PortWorkersTest, APortsThreadRunsWhatItsPumpSchedules) {
    std::mutex m;
    int ran = 0;
    plant::PortWorkers workers(inv, [&](const std::vector<const InventoryMeter*>&) {
        platform::QtClock clock;
        platform::QtEventPump pump{clock};
        bool called = false;
        pump.schedule(1, [&] {
            called = true;
            pump.wakeUp();
        });
        // The limit only keeps a failing run from hanging.
        const std::int64_t limitUs = clock.nowUs() + 10'000'000;
        while (!called && clock.nowUs() < limitUs)
            pump.waitUntil(limitUs, nullptr);
        const std::lock_guard<std::mutex> lock(m);
        ran += called ? 1 : 0;
    });
    workers.waitAll();
    EXPECT_EQ(ran, 3);
}

TEST_F(PortWorkersTest, AFaultInOnePortsWorkComesOutAfterEveryPortIsDone) {
    std::mutex m;
    std::vector<std::string> worked;
    plant::PortWorkers workers(inv, [&](const std::vector<const InventoryMeter*>& meters) {
        if (meters.front()->name == "b") throw std::runtime_error("port b broke");
        const std::lock_guard<std::mutex> lock(m);
        for (const InventoryMeter* meter : meters)
            worked.push_back(meter->name);
    });
    EXPECT_THROW(
        {
            try {
                workers.waitAll();
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "port b broke");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_TRUE(workers.done());
    EXPECT_EQ(worked.size(), 4u);
}

} // namespace
