#pragma once

// An inventory of the meters of a plant: a YAML file that names each meter,
// the port it hangs on and how it is read (see docs/inventory.md). `meterctl
// watch` and `meterctl fleet` read it. Every fault is refused with the file,
// the line and the field in words, before any port is opened; a meter's name
// becomes an MQTT topic level and a file name, so it is held to letters,
// digits, '-' and '_'.

#include "cli/Options.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace plant {

enum class ReadMode { Stream, Poll };

struct InventoryMeter {
    std::string name;
    std::string port; // as written: "2", "/dev/ttyUSB0", "rfc2217://h:p", "tcp://h:p"
    int baud = 19200; // the rate itself
    cli::BusKind bus = cli::BusKind::Rs232;
    int address = 0; // 0: the only meter on the line; 1-31 on a bus
    ReadMode read = ReadMode::Stream;
    double pollSeconds = 0; // ReadMode::Poll: the Latest command this often
    std::optional<double> scale;
    std::string unit;
    int line = 0; // where the meter starts in the file, for messages
};

struct Inventory {
    std::string fileName;
    std::vector<InventoryMeter> meters;
};

struct InventoryError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The meters grouped by port, in file order: each group is read one after
// another on its port.
std::vector<std::vector<const InventoryMeter*>> byPort(const Inventory& inventory);

// Reads and checks `text` (named `fileName` in messages); throws
// InventoryError with the words.
Inventory parseInventory(const std::string& text, const std::string& fileName);

// Reads the file at `path` and checks it; a file that cannot be read is an
// InventoryError too.
Inventory readInventory(const std::string& path);

// "rs485", as the inventory writes the bus.
std::string busText(cli::BusKind bus);

} // namespace plant
