/*
 * Lists the serial ports under the configured ports folder, each with its number, device and
 * presence, as text or JSON.
 */
#include "cli/Commands.h"

#include "cli/Output.h"
#include "platform/PortTargets.h"

namespace cli {

int runPorts(Context& c) {
    std::vector<PortEntry> ports;
    for (const platform::ListedPort& p : platform::listPorts(c.o.portsFolder))
        ports.push_back(PortEntry{p.number, p.device, p.present});
    c.io.out << (c.o.json ? portsJson(ports) : portsText(ports)) << std::flush;
    return kOk;
}

} // namespace cli
