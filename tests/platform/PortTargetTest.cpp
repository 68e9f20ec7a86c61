// What a port number (or a port named on a command line) stands for: a
// device, or a network serial server's address held in a ports/COMn file.

#include "TempFolder.h"
#include "platform/NetworkAddress.h"
#include "platform/PortTargets.h"
#include "platform/QtSerialPort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using platform::NetworkAddress;
using platform::PortTarget;

TEST(NetworkAddress, ReadsTheTwoKindsAndRefusesTheRest) {
    const struct {
        const char* text;
        bool ok;
        NetworkAddress::Kind kind;
        const char* host;
        int port;
        const char* shown;
    } cases[] = {
        {"rfc2217://192.0.2.10:4001", true, NetworkAddress::Kind::Rfc2217, "192.0.2.10", 4001,
         "rfc2217://192.0.2.10:4001"},
        {"tcp://meters.plant:2000", true, NetworkAddress::Kind::Tcp, "meters.plant", 2000,
         "tcp://meters.plant:2000"},
        {"  tcp://h:1/ \r", true, NetworkAddress::Kind::Tcp, "h", 1, "tcp://h:1"},
        {"rfc2217://[::1]:65535", true, NetworkAddress::Kind::Rfc2217, "::1", 65535,
         "rfc2217://[::1]:65535"},
        {"rfc2217://192.0.2.10", false, {}, "", 0, ""}, // no port
        {"rfc2217://:4001", false, {}, "", 0, ""},      // no host
        {"tcp://h:0", false, {}, "", 0, ""},            // port out of range
        {"tcp://h:65536", false, {}, "", 0, ""},        // port out of range
        {"tcp://h:40x1", false, {}, "", 0, ""},         // not a number
        {"tcp://::1:4001", false, {}, "", 0, ""},       // IPv6 without brackets
        {"telnet://h:23", false, {}, "", 0, ""},        // a kind we do not speak
        {"/dev/ttyUSB0", false, {}, "", 0, ""},
        {"", false, {}, "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto a = platform::parseNetworkAddress(c.text);
        ASSERT_EQ(a.has_value(), c.ok);
        if (!a) continue;
        EXPECT_EQ(a->kind, c.kind);
        EXPECT_EQ(a->host, c.host);
        EXPECT_EQ(a->port, c.port);
        EXPECT_EQ(a->text(), c.shown);
    }
}

// A ports/COMn that is a small text file is read as an address; a link is a
// device as before; a text file with something else is refused with a
// message naming it, and never opened as a device.
TEST(PortTarget, AddressFilesBesideDeviceLinks) {
    TempFolder dir;
    const std::string ports = dir.path() + "/ports";
    std::filesystem::create_directories(ports);
    dir.write("ports/COM5", "rfc2217://192.0.2.10:4001\n");
    dir.write("ports/COM6", "tcp://192.0.2.11:4002\r\n# the line after the first is not read\n");
    dir.write("ports/COM7", "192.0.2.10:4001\n");
    dir.write("ports/COM9", std::string(300, ' ') + "tcp://192.0.2.11:4002\n");
    dir.write("address.txt", "tcp://192.0.2.12:4003\n");
    std::filesystem::create_symlink("/dev/null", ports + "/COM3");
    std::filesystem::create_symlink(dir.file("address.txt"), ports + "/COM4");

    const struct {
        int number;
        PortTarget::Kind kind;
        std::string text;
    } cases[] = {
        {5, PortTarget::Kind::Network, "rfc2217://192.0.2.10:4001"},
        {6, PortTarget::Kind::Network, "tcp://192.0.2.11:4002"},
        {4, PortTarget::Kind::Network, "tcp://192.0.2.12:4003"}, // a link to an address file
        {3, PortTarget::Kind::Device, ports + "/COM3"},
        {7, PortTarget::Kind::BadAddress, ports + "/COM7"},
        {9, PortTarget::Kind::BadAddress, ports + "/COM9"}, // too long for an address file
    };
    platform::QtSerialPort port{ports};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const PortTarget t = platform::portTargetFor(c.number, ports);
        EXPECT_EQ(t.kind, c.kind);
        EXPECT_EQ(t.text, c.text);
        EXPECT_EQ(port.deviceFor(c.number), c.text) << "what Establish shows";
    }

    EXPECT_FALSE(port.open(7, "9600,n,8,1"));
    EXPECT_NE(port.errorText().find("COM7 holds no network address"), std::string::npos)
        << port.errorText();
    EXPECT_FALSE(port.isOpen());
}

// A ports/COMn far too large to be an address file (10 MB) is refused with
// the same reason as any other malformed one, and is not read whole.
TEST(PortTarget, AnOversizedAddressFileIsRefusedWithItsReason) {
    TempFolder dir;
    const std::string ports = dir.path() + "/ports";
    std::filesystem::create_directories(ports);
    dir.write("ports/COM2", "tcp://192.0.2.11:4002\n");
    std::filesystem::resize_file(ports + "/COM2", 10u << 20);
    const PortTarget t = platform::portTargetFor(2, ports);
    EXPECT_EQ(t.kind, PortTarget::Kind::BadAddress);
    platform::QtSerialPort port{ports};
    EXPECT_FALSE(port.open(2, "9600,n,8,1"));
    EXPECT_EQ(port.errorText(),
              ports + "/COM2 holds no network address (rfc2217://HOST:PORT or tcp://HOST:PORT)");
}

// The list of ports: 1 to 9 always, then the folder's COMn of 10 and above
// in order of number, each with its device as a port opens it and whether
// that is there; other names in the folder are no ports.
TEST(PortTarget, ListedPortsAreTheFirstNineAndTheFoldersHigherNumbers) {
    TempFolder dir;
    const std::string ports = dir.path() + "/ports";
    std::filesystem::create_directories(ports);
    std::filesystem::create_symlink("/dev/null", ports + "/COM3");
    std::filesystem::create_symlink("/dev/null", ports + "/COM21");
    std::filesystem::create_symlink(dir.file("gone"), ports + "/COM12");
    dir.write("ports/COM10", "tcp://192.0.2.11:4002\n");
    for (const char* notAPort : {"COM011", "COMx", "COM", "com14", "COM15.bak"})
        dir.write(std::string("ports/") + notAPort, "tcp://192.0.2.11:4002\n");

    const auto listed = platform::listPorts(ports);
    std::vector<int> numbers;
    for (const auto& p : listed)
        numbers.push_back(p.number);
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 21}));

    const struct {
        int number;
        std::string device;
        bool present;
    } cases[] = {
        {3, ports + "/COM3", true},
        {10, "tcp://192.0.2.11:4002", false}, // an address is no file here
        {12, ports + "/COM12", false},        // a link whose device is gone
        {21, ports + "/COM21", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const auto p = std::find_if(listed.begin(), listed.end(),
                                    [&](const auto& l) { return l.number == c.number; });
        ASSERT_NE(p, listed.end());
        EXPECT_EQ(p->device, c.device);
        EXPECT_EQ(p->present, c.present);
        EXPECT_EQ(p->device, platform::portTargetFor(c.number, ports).text);
    }
}

// A port named on a command line: a number goes through the ports folder,
// an address or a device path stands for itself, whatever number the port
// is then opened with.
TEST(PortTarget, NamedOnACommandLine) {
    TempFolder dir;
    const std::string ports = dir.path() + "/ports";
    std::filesystem::create_directories(ports);
    dir.write("ports/COM5", "rfc2217://192.0.2.10:4001\n");

    const struct {
        std::string argument;
        PortTarget::Kind kind;
        std::string shown;
    } cases[] = {
        {"5", PortTarget::Kind::Network, "rfc2217://192.0.2.10:4001"},
        {"tcp://192.0.2.11:4002", PortTarget::Kind::Network, "tcp://192.0.2.11:4002"},
        {"/dev/ttyUSB3", PortTarget::Kind::Device, "/dev/ttyUSB3"},
        {"rfc2217://192.0.2.10", PortTarget::Kind::BadAddress, "rfc2217://192.0.2.10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(platform::portTargetForArgument(c.argument, ports).kind, c.kind);
        const auto port = platform::makePortFor(c.argument, ports);
        EXPECT_EQ(port->deviceFor(1), c.shown);
        EXPECT_EQ(port->deviceFor(12), c.shown);
    }
    const auto bad = platform::makePortFor("rfc2217://192.0.2.10", ports);
    EXPECT_FALSE(bad->open(1, "9600,n,8,1"));
    EXPECT_NE(bad->errorText().find("holds no network address"), std::string::npos);
}

} // namespace
