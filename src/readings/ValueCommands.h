#pragma once

// Latest, Peak and the five resets of the main menu: one command each, shown
// in the console row of the main menu window.

#include "session/Session.h"

#include <string>

#include <cstdint>

namespace readings {

// What these commands show in the console row of the main menu window: the
// send and receive indicators, the title over the value box, the command
// box and the value box. Texts are bytes; colours 0xRRGGBB.
class ConsoleRow {
  public:
    virtual ~ConsoleRow() = default;
    virtual void setSendColour(std::uint32_t colour) = 0;    // lblSendC
    virtual void setReceiveColour(std::uint32_t colour) = 0; // lblRcvC
    virtual void setValueTitle(const std::string& text) = 0; // lblValue
    virtual void showCommand(const std::string& line) = 0;   // txtCommand, cursor at its end
    virtual void clearCommand() = 0;
    virtual void showValue(const std::string& text) = 0; // txtValue
};

enum class ValueKind { Latest, Peak };
enum class ResetKind { Meter, Function, LatchedAlarms, Peak, RemoteDisplay };

// The command of each entry (without asterisk and address): Latest "B1";
// Peak "B4" on a counter, else "B2"; the resets "C0" to "C4".
std::string valueCommand(ValueKind kind, session::Family family);
std::string resetCommand(ResetKind kind);

// Asks the meter for its latest or peak reading: green send indicator, the
// command in txtCommand, one second, then the answer in txtValue with a
// green receive indicator (or "Communications failure." over the old value
// with a red one) for one more second.
void requestValue(session::Session& s, ConsoleRow& row, ValueKind kind);

// Sends a reset; no answer is read. About one second.
void sendReset(session::Session& s, ConsoleRow& row, ResetKind kind);

} // namespace readings
