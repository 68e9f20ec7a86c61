#pragma once

// A network serial server's address as the operator writes it:
// "rfc2217://HOST:PORT" (Telnet with the serial settings carried over) or
// "tcp://HOST:PORT" (raw bytes, the server's rate fixed on the server).

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct NetworkAddress {
    enum class Kind { Rfc2217, Tcp };
    Kind kind = Kind::Rfc2217;
    std::string host; // a name, an IPv4 address, or an IPv6 address without brackets
    std::uint16_t port = 0;

    // As written: "rfc2217://host:4001", IPv6 hosts in brackets.
    std::string text() const;
    // "host:4001", for messages.
    std::string hostAndPort() const;
};

// Reads one address; surrounding blanks are ignored. nullopt when the text
// is not one (no scheme we know, no host, a port outside 1-65535).
std::optional<NetworkAddress> parseNetworkAddress(const std::string& text);

} // namespace platform
