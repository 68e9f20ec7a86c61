#pragma once

// Latest, Peak and the five resets of the main menu: one command each, shown
// in the console row of the main menu window.

#include "session/Session.h"

#include <string>

class QLabel;
class QLineEdit;

namespace readings {

// The main menu's controls these commands use.
struct ConsoleRow {
    QLabel* lblSendC = nullptr; // send indicator
    QLabel* lblRcvC = nullptr;  // receive indicator
    QLabel* lblValue = nullptr; // title over the value box
    QLineEdit* txtCommand = nullptr;
    QLineEdit* txtValue = nullptr;
};

enum class ValueKind { Latest, Peak };
enum class ResetKind { Meter, Function, LatchedAlarms, Peak, RemoteDisplay };

// The command of each entry (without asterisk and address): Latest "B1";
// Peak "B4" on a counter, else "B2"; the resets "C0" to "C4".
std::string ValueCommand(ValueKind kind, Family family);
std::string ResetCommand(ResetKind kind);

// Asks the meter for its latest or peak reading: green send indicator, the
// command in txtCommand, one second, then the answer in txtValue with a
// green receive indicator (or "Communications failure." over the old value
// with a red one) for one more second.
void RequestValue(Session& s, const ConsoleRow& row, ValueKind kind);

// Sends a reset; no answer is read. About one second.
void SendReset(Session& s, const ConsoleRow& row, ResetKind kind);

} // namespace readings
