#pragma once

// How a port's line is wired, as meterctl's --bus and an inventory's `bus`
// name it: one meter on RS-232, or a bus of meters on RS-485, full duplex
// or half duplex (the program then holds RTS for its turn to speak).

namespace session {

enum class BusKind { Rs232, Rs485, Rs485Half };

} // namespace session
