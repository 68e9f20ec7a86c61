#pragma once

// What a port stands for: the port numbers the program counts, the device
// each one opens, the links and address files of the ports folder that
// change that, and the ports a program names on its command line. The
// program, meterctl's list of ports and the Establish window's hints all go
// through here, so one number always means one thing.

#include "platform/NetworkAddress.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

// Port number to device: a link named COMn in `portsFolder` first, then the
// platform's own table (COMn on Windows; on Linux USB adapters first).
std::string devicePathFor(int portNumber, const std::string& portsFolder);

// What a port number stands for. A `ports/COMn` that is a small text file
// holding one address (rfc2217://HOST:PORT or tcp://HOST:PORT) is a network
// serial server; a link (or no entry) is a device as devicePathFor() says.
struct PortTarget {
    enum class Kind { Device, Network, BadAddress };
    Kind kind = Kind::Device;
    std::string text;                      // the device path, the address as written, or the file
    std::optional<NetworkAddress> address; // Kind::Network
    std::string why;                       // Kind::BadAddress: what is wrong
};
PortTarget portTargetFor(int portNumber, const std::string& portsFolder);

// The port number a command-line argument gives ("5"); nullopt when it
// names a device or an address instead.
std::optional<int> portNumberIn(const std::string& argument);

// The same as portTargetFor() for a port named on a command line: a number
// ("5", as above), a device path, or an address.
PortTarget portTargetForArgument(const std::string& argument, const std::string& portsFolder);

// One port as the list of ports shows it.
struct ListedPort {
    int number = 0;
    std::string device;   // as portTargetFor() names it; empty: no device for the number here
    bool present = false; // that device (or address file) is there
};

// The ports to offer: numbers 1 to 9, then the COMn entries numbered 10 and
// above found in `portsFolder`, in order of number (the program reaches
// those under "Other Com Port").
std::vector<ListedPort> listPorts(const std::string& portsFolder);

} // namespace platform
