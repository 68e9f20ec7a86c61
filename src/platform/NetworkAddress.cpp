/*
 * Turns the address text an operator writes into a NetworkAddress and back again.
 * parseNetworkAddress trims the text, takes the scheme, splits the host from the port (a bracketed
 * host for IPv6) and checks both. text() and hostAndPort() write the address out again, putting
 * back brackets where the host holds a colon.
 */
#include "platform/NetworkAddress.h"

#include <cctype>

namespace platform {

namespace {

std::string trimmed(const std::string& s) {
    size_t from = 0;
    size_t to = s.size();
    while (from < to && std::isspace(static_cast<unsigned char>(s[from])))
        ++from;
    while (to > from && std::isspace(static_cast<unsigned char>(s[to - 1])))
        --to;
    return s.substr(from, to - from);
}

} // namespace

std::string NetworkAddress::hostAndPort() const {
    // Any colon in the host marks it as IPv6, so it is bracketed: host "fe80::1" with port 4001
    // gives "[fe80::1]:4001".
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string NetworkAddress::text() const {
    return (kind == Kind::Rfc2217 ? "rfc2217://" : "tcp://") + hostAndPort();
}

std::optional<NetworkAddress> parseNetworkAddress(const std::string& text) {
    const std::string t = trimmed(text);
    NetworkAddress a;
    std::string rest;
    for (const auto& [scheme, kind] :
         {std::pair{std::string("rfc2217://"), NetworkAddress::Kind::Rfc2217},
          std::pair{std::string("tcp://"), NetworkAddress::Kind::Tcp}}) {
        if (t.size() > scheme.size() && t.compare(0, scheme.size(), scheme) == 0) {
            a.kind = kind;
            rest = t.substr(scheme.size());
        }
    }
    if (rest.empty()) return std::nullopt;
    if (!rest.empty() && rest.back() == '/') rest.pop_back(); // "tcp://host:4001/"

    std::string portText;
    // A bracketed host must be followed at once by ':'; "[::1]:4001" gives host "::1" and port
    // text "4001", while "[::1]" or "[::1]x" is refused.
    if (rest.front() == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
            return std::nullopt;
        a.host = rest.substr(1, close - 1);
        portText = rest.substr(close + 2);
    } else {
        // The last colon splits host from port, so "a:b:80" leaves "a:b" as host, which the check
        // below refuses.
        const size_t colon = rest.rfind(':');
        if (colon == std::string::npos) return std::nullopt;
        a.host = rest.substr(0, colon);
        portText = rest.substr(colon + 1);
        if (a.host.find(':') != std::string::npos) return std::nullopt; // IPv6 needs brackets
    }
    // At most five digits, so the sum below cannot overflow a long; the range check after it still
    // refuses 0 and 65536 to 99999.
    if (a.host.empty() || portText.empty() || portText.size() > 5) return std::nullopt;
    for (const char c : a.host)
        if (std::isspace(static_cast<unsigned char>(c)) || c == '/' || c == '@')
            return std::nullopt;
    long port = 0;
    for (const char c : portText) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) return std::nullopt;
    a.port = static_cast<std::uint16_t>(port);
    return a;
}

} // namespace platform
