/*
 * Builds the command strings for the main menu's Latest, Peak and reset entries and runs each
 * exchange, timing the console row's indicators around it. requestValue asks the meter and then
 * shows either the answer or a failure; sendReset only sends.
 */
#include "readings/ValueCommands.h"

#include "link/Transport.h"

namespace readings {

using meterlink::ask;
using meterlink::commandLine;
using meterlink::send;
using meterlink::WaitSeconds;
using session::Family;
using session::Session;

std::string valueCommand(ValueKind kind, Family family) {
    if (kind == ValueKind::Latest) return "B1";
    return family == Family::Counter ? "B4" : "B2";
}

std::string resetCommand(ResetKind kind) {
    // The reset's place in ResetKind becomes the digit: Peak, the fourth, gives "C3".
    return {'C', static_cast<char>('0' + static_cast<int>(kind))};
}

void requestValue(Session& s, ConsoleRow& row, ValueKind kind) {
    const auto& c = s.colours;
    row.setSendColour(c.ClrGreen);
    // Gives the event pump one turn after the send indicator turns green and before the exchange.
    s.pump.yieldOnce();

    const std::string command = valueCommand(kind, s.meter.family());
    row.setValueTitle(kind == ValueKind::Latest ? "Latest Value" : "Peak Value");
    row.showCommand(commandLine(s, command));
    ask(s, command);
    WaitSeconds(s, 1.0f);

    row.setSendColour(c.ClrWhite);
    // On failure txtValue keeps its old text; only the title reports the failure.
    if (s.link.CommFail) {
        row.setReceiveColour(c.ClrRed);
        row.setValueTitle("Communications failure.");
    } else {
        row.setReceiveColour(c.ClrGreen);
        row.showValue(s.link.RcvStr);
    }
    WaitSeconds(s, 1.0f);
    row.setReceiveColour(c.ClrWhite);
}

void sendReset(Session& s, ConsoleRow& row, ResetKind kind) {
    row.setSendColour(s.colours.ClrGreen);
    row.showCommand(commandLine(s, resetCommand(kind)));
    send(s, resetCommand(kind));
    WaitSeconds(s, 1.0f);
    row.setSendColour(s.colours.ClrWhite);
    row.clearCommand();
}

} // namespace readings
