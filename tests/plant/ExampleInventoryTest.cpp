// The example inventory the package ships (and the README and the manual
// page describe) must be one the watcher takes: twenty meters on four lines,
// the meters of a bus polled, the lone meter streaming.

#include "plant/Inventory.h"

#include <gtest/gtest.h>

namespace {

TEST(ExampleInventory, IsTakenAsTwentyMetersOnFourLines) {
    plant::Inventory inv;
    try {
        inv = plant::readInventory(EXAMPLE_INVENTORY);
    } catch (const plant::InventoryError& e) {
        FAIL() << e.what();
    }
    EXPECT_EQ(inv.meters.size(), 20u);
    const auto lines = plant::byPort(inv);
    std::vector<std::size_t> sizes;
    for (const auto& line : lines) {
        sizes.push_back(line.size());
        for (const plant::InventoryMeter* m : line)
            EXPECT_EQ(m->read, line.size() == 1 ? plant::ReadMode::Stream : plant::ReadMode::Poll)
                << m->name;
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{6, 7, 6, 1}));
}

} // namespace
