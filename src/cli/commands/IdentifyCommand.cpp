/*
 * Opens the meter and prints its identity as text or JSON; for the Dpm and WeightMeter families it
 * first adds the board class read from the meter.
 */
#include "cli/Commands.h"

#include "cli/Output.h"
#include "memory/MapBuilders.h"

namespace cli {

using memory::readBoardClass;
using meterlink::MeterIdentity;
using session::Family;

int runIdentify(Context& c) {
    interruptAtOnce(c);
    if (const int code = openMeter(c)) return finish(c, code);
    MeterIdentity id = identityOf(c);
    const Family f = c.s.meter.family();
    if (f == Family::Dpm || f == Family::WeightMeter) id.boardClass = readBoardClass(c.s, f);
    c.io.out << (c.o.json ? identityJson(id) + "\n" : identityText(id)) << std::flush;
    return finish(c, kOk);
}

} // namespace cli
