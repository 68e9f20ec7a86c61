// The inventory of a plant: what a good file means, and the words that
// refuse each malformed one (file, line, field).

#include "plant/Inventory.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

namespace {

using plant::Inventory;
using plant::InventoryError;
using plant::ReadMode;

std::string refusal(const std::string& text) {
    try {
        plant::parseInventory(text, "plant.yaml");
    } catch (const InventoryError& e) {
        return e.what();
    }
    return "(accepted)";
}

TEST(PlantInventory, AGoodFileWithDefaults) {
    const Inventory inv = plant::parseInventory(R"(# two buses
defaults:
  baud: 9600
  bus: rs485
  read: poll 5
meters:
  - name: tank-1
    port: rfc2217://10.1.0.21:4001
    address: 1
    scale: 0.1
    unit: kg
  - name: Tank_2
    port: rfc2217://10.1.0.21:4001
    address: 2
    read: poll 2.5
  - name: line3
    port: /dev/ttyUSB0
    bus: rs232
    baud: 19200
    read: stream
)",
                                                "plant.yaml");
    EXPECT_EQ(inv.fileName, "plant.yaml");
    ASSERT_EQ(inv.meters.size(), 3u);
    const auto& a = inv.meters[0];
    EXPECT_EQ(a.name, "tank-1");
    EXPECT_EQ(a.port, "rfc2217://10.1.0.21:4001");
    EXPECT_EQ(a.baud, 9600);
    EXPECT_EQ(a.bus, cli::BusKind::Rs485);
    EXPECT_EQ(a.address, 1);
    EXPECT_EQ(a.read, ReadMode::Poll);
    EXPECT_EQ(a.pollSeconds, 5);
    EXPECT_EQ(a.scale, 0.1);
    EXPECT_EQ(a.unit, "kg");
    EXPECT_EQ(a.line, 7);
    EXPECT_EQ(inv.meters[1].pollSeconds, 2.5);
    EXPECT_FALSE(inv.meters[1].scale); // a scale of one meter is not another's
    EXPECT_EQ(inv.meters[1].unit, "");
    const auto& c = inv.meters[2];
    EXPECT_EQ(c.read, ReadMode::Stream);
    EXPECT_EQ(c.baud, 19200);
    EXPECT_EQ(c.bus, cli::BusKind::Rs232);
    EXPECT_EQ(c.address, 0);
    EXPECT_EQ(c.line, 16);
}

TEST(PlantInventory, WithoutDefaultsAMeterTakesTheRatesOfTheInterface) {
    const Inventory inv = plant::parseInventory("meters:\n  - {name: a, port: 2}\n", "p.yaml");
    ASSERT_EQ(inv.meters.size(), 1u);
    EXPECT_EQ(inv.meters[0].port, "2");
    EXPECT_EQ(inv.meters[0].baud, 19200);
    EXPECT_EQ(inv.meters[0].bus, cli::BusKind::Rs232);
    EXPECT_EQ(inv.meters[0].read, ReadMode::Stream);
}

TEST(PlantInventory, MetersAreGroupedByPortInFileOrder) {
    const Inventory inv = plant::parseInventory(R"(defaults: {bus: rs485, read: poll 1}
meters:
  - {name: a, port: tcp://h:1, address: 1}
  - {name: b, port: "3", address: 1}
  - {name: c, port: tcp://h:1, address: 2}
  - {name: d, port: "3", address: 4}
  - {name: e, port: tcp://h:2, address: 1}
)",
                                                "p.yaml");
    std::vector<std::vector<std::string>> names;
    for (const auto& group : plant::byPort(inv)) {
        names.emplace_back();
        for (const auto* m : group)
            names.back().push_back(m->name);
    }
    EXPECT_EQ(names, (std::vector<std::vector<std::string>>{{"a", "c"}, {"b", "d"}, {"e"}}));
}

struct Refused {
    const char* text;
    const char* words;
};

TEST(PlantInventory, MalformedFilesAreRefusedWithFileLineAndField) {
    const std::string head = "meters:\n  - name: tank-1\n    port: 2\n";
    const std::vector<Refused> cases = {
        {"", "plant.yaml line 1: an inventory is a map with meters: (and defaults:)"},
        {"- a\n- b\n", "plant.yaml line 1: an inventory is a map with meters: (and defaults:)"},
        {"meters: [\n", "plant.yaml line 2: not a YAML file: end of sequence flow not found"},
        {"defaults: {baud: 9600}\n", "plant.yaml line 1: meters: is missing"},
        {"meters: []\n", "plant.yaml line 1: meters: must be a list of one meter or more"},
        {"meters:\n  name: a\n", "plant.yaml line 2: meters: must be a list of one meter or more"},
        {"colour: red\nmeters: []\n",
         "plant.yaml line 1: \"colour\" is not a key of an inventory (defaults, meters)"},
        {"meters:\n  - tank-1\n",
         "plant.yaml line 2: meter 1: must be a map of keys (name, port, baud, bus, address, "
         "read, scale, unit)"},
        {"meters:\n  - port: 2\n", "plant.yaml line 2: meter 1: name: is missing"},
        {"meters:\n  - name: tank 1\n    port: 2\n",
         "plant.yaml line 2: meter 1: name: \"tank 1\" must be 1-64 letters, digits, '-' or '_' "
         "(it names the meter's topic and files)"},
        {"meters:\n  - name: ../etc\n    port: 2\n",
         "plant.yaml line 2: meter 1: name: \"../etc\" must be 1-64 letters, digits, '-' or '_' "
         "(it names the meter's topic and files)"},
        {"meters:\n  - name: a/b\n    port: 2\n",
         "plant.yaml line 2: meter 1: name: \"a/b\" must be 1-64 letters, digits, '-' or '_' "
         "(it names the meter's topic and files)"},
        {"meters:\n  - name: a+#\n    port: 2\n",
         "plant.yaml line 2: meter 1: name: \"a+#\" must be 1-64 letters, digits, '-' or '_' "
         "(it names the meter's topic and files)"},
        {"meters:\n  - name: a\n", "plant.yaml line 2: meter \"a\": port: is missing"},
        {"meters:\n  - name: [a]\n    port: 2\n",
         "plant.yaml line 2: meter 1: name: must be a single value"},
        {"meters:\n  - name: a\n    port: 2\n    name: b\n",
         "plant.yaml line 4: meter 1: name: is given twice (first on line 2)"},
        {"meters:\n  - name: tank-1\n    port: 2\n    colour: red\n",
         "plant.yaml line 4: meter 1: \"colour\" is not a key of a meter (name, port, baud, bus, "
         "address, read, scale, unit)"},
        {"meters:\n  - name: tank-1\n    port: 2\n    baud: 115200\n",
         "plant.yaml line 4: meter \"tank-1\": baud: \"115200\" is not one of 300, 600, 1200, "
         "2400, 4800, 9600, 19200"},
        {"meters:\n  - name: tank-1\n    port: 2\n    bus: rs422\n",
         "plant.yaml line 4: meter \"tank-1\": bus: \"rs422\" is not one of rs232, rs485, "
         "rs485-half"},
        {"meters:\n  - name: tank-1\n    port: 2\n    address: 32\n",
         "plant.yaml line 4: meter \"tank-1\": address: \"32\" is not a whole number from 0 to 31"},
        {"meters:\n  - name: tank-1\n    port: 2\n    address: -1\n",
         "plant.yaml line 4: meter \"tank-1\": address: \"-1\" is not a whole number from 0 to 31"},
        {"meters:\n  - name: tank-1\n    port: 2\n    read: poll\n",
         "plant.yaml line 4: meter \"tank-1\": read: \"poll\" is not stream or \"poll SECONDS\" "
         "(above 0, at most 86400; e.g. poll 5)"},
        {"meters:\n  - name: tank-1\n    port: 2\n    read: poll 0\n",
         "plant.yaml line 4: meter \"tank-1\": read: \"poll 0\" is not stream or \"poll SECONDS\" "
         "(above 0, at most 86400; e.g. poll 5)"},
        {"meters:\n  - name: tank-1\n    port: 2\n    scale: ten\n",
         "plant.yaml line 4: meter \"tank-1\": scale: \"ten\" is not a number"},
        {"meters:\n  - name: tank-1\n    port: COM2\n",
         "plant.yaml line 3: meter \"tank-1\": port: \"COM2\" is not a port number (1-32767), a "
         "device path, rfc2217://HOST:PORT or tcp://HOST:PORT"},
        {"meters:\n  - name: tank-1\n    port: tcp://host\n",
         "plant.yaml line 3: meter \"tank-1\": port: \"tcp://host\" is not a port number "
         "(1-32767), a device path, rfc2217://HOST:PORT or tcp://HOST:PORT"},
        {"meters:\n  - name: tank-1\n    port: 0\n",
         "plant.yaml line 3: meter \"tank-1\": port: \"0\" is not a port number (1-32767), a "
         "device path, rfc2217://HOST:PORT or tcp://HOST:PORT"},
        {"defaults:\n  bus: rs422\nmeters: []\n",
         "plant.yaml line 2: defaults: bus: \"rs422\" is not one of rs232, rs485, rs485-half"},
        {"defaults:\n  name: x\nmeters: []\n",
         "plant.yaml line 2: defaults: \"name\" is not a key of the defaults (port, baud, bus, "
         "address, read, scale, unit)"},
        {"defaults: 5\nmeters: []\n",
         "plant.yaml line 1: defaults: must be a map of keys of a meter (name, port, baud, bus, "
         "address, read, scale, unit)"},
        // Between meters.
        {"meters:\n  - {name: a, port: 2}\n  - {name: a, port: 3}\n",
         "plant.yaml line 3: meter \"a\": name: \"a\" is already the name of the meter on line 2"},
        {"defaults: {read: poll 1}\nmeters:\n  - {name: a, port: 2, address: 4}\n"
         "  - {name: b, port: 2, address: 4}\n",
         "plant.yaml line 4: meter \"b\": port \"2\" and address 4 are already meter \"a\" (line "
         "3)"},
        {"meters:\n  - {name: a, port: 2, address: 1}\n  - {name: b, port: 2, address: 2}\n",
         "plant.yaml line 3: meter \"b\": read: a streaming meter has its port to itself, and "
         "meter \"a\" (line 2) is on port \"2\" too: meters sharing a port are polled (read: poll "
         "5)"},
        {"meters:\n  - {name: a, port: 2, address: 1, read: poll 1}\n"
         "  - {name: b, port: 2, address: 2}\n",
         "plant.yaml line 3: meter \"b\": read: a streaming meter has its port to itself, and "
         "meter \"a\" (line 2) is on port \"2\" too: meters sharing a port are polled (read: poll "
         "5)"},
        {"defaults: {read: poll 1}\nmeters:\n  - {name: a, port: 2}\n"
         "  - {name: b, port: 2, address: 2}\n",
         "plant.yaml line 4: meter \"b\": address: 0 stands for the only meter on the line, and "
         "meter \"a\" (line 3) is on port \"2\" too: give each meter of a bus its address"},
        {"defaults: {read: poll 1}\nmeters:\n  - {name: a, port: 2, address: 1}\n"
         "  - {name: b, port: 2, address: 2, baud: 9600}\n",
         "plant.yaml line 4: meter \"b\": baud: 9600 differs from the 19200 of meter \"a\" (line "
         "3) on the same port"},
        {"defaults: {read: poll 1}\nmeters:\n  - {name: a, port: 2, address: 1, bus: rs485}\n"
         "  - {name: b, port: 2, address: 2}\n",
         "plant.yaml line 4: meter \"b\": bus: rs232 differs from the rs485 of meter \"a\" (line "
         "3) on the same port"},
        // A control character in a value never reaches the terminal.
        {"meters:\n  - name: a\n    port: 2\n    bus: \"\\e[2J\"\n",
         "plant.yaml line 4: meter \"a\": bus: \"?[2J\" is not one of rs232, rs485, rs485-half"},
    };
    for (const Refused& c : cases)
        EXPECT_EQ(refusal(c.text), c.words) << c.text;
    EXPECT_EQ(refusal(head), "(accepted)");
}

TEST(PlantInventory, AFileThatCannotBeReadIsRefusedInWords) {
    TempFolder dir;
    EXPECT_THROW(
        {
            try {
                plant::readInventory(dir.file("none.yaml"));
            } catch (const InventoryError& e) {
                EXPECT_NE(std::string(e.what()).find("none.yaml: cannot be opened"),
                          std::string::npos)
                    << e.what();
                throw;
            }
        },
        InventoryError);
    EXPECT_THROW(plant::readInventory(dir.path()), InventoryError);
    dir.write("p.yaml", "meters:\n  - name: a\n    port: 2\n    bus: rs9\n");
    try {
        plant::readInventory(dir.file("p.yaml"));
        FAIL() << "accepted";
    } catch (const InventoryError& e) {
        EXPECT_EQ(std::string(e.what()),
                  dir.file("p.yaml") + " line 4: meter \"a\": bus: \"rs9\" is not one of rs232, "
                                       "rs485, rs485-half");
    }
}

} // namespace
