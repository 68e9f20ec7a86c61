#pragma once

// Opening the link and learning who is on the other end.

#include "session/Session.h"

#include <cstdint>
#include <string>

namespace meterlink {

// Opens LinkPort at ComPort and the rate of BaudIdx (9600 where it names
// none), 8 data bits, no parity, 1 stop bit, closing it first when it is
// open; RTS is set to `rts` before the open and CharTime follows the rate.
// PortFail tells whether the port could not be opened.
bool openPort(session::Session& s, bool rts);

// Opens LinkPort at ComPort and BaudIdx, wakes the meter and reads its
// address, firmware version and family. Success is PortFail and
// CommFail both off afterwards.
void OpenAndIdentify(session::Session& s);

// The two halves of identification after the port is open, for a caller
// that asks several addresses on one bus in turn: the wake-up line to
// MeterAddr (no reply; the meter needs kWakeUpPauseMs after it), and the
// questions to MeterAddr (address, version and family, a counter's option
// byte). identifyAwake leaves CommFail = 0 when the meter answered; the
// address is then the one the meter gave.
inline constexpr std::int32_t kWakeUpPauseMs = 500;
void sendWakeUp(session::Session& s);
void identifyAwake(session::Session& s);

// Sets MeterAddrNum, MeterAddr and MeterAddrShown from the address the
// operator typed, read as typedAddress reads it. False, and the address as
// it was, when the text is no address.
bool SetAddressFromText(session::Session& s, const std::string& text);

// The address the operator typed in the Communications window: one or two
// decimal digits (blanks around them allowed) for 1-31; anything else
// (5.5, 1e1, 032) gives 0, which the window refuses.
int typedAddress(const std::string& text);

// Orderly close: lets what is queued leave the line (bounded, so a stuck
// device cannot hang the program), pauses 200 ms and closes the port.
void CloseLink(session::Session& s);

// Milliseconds per character at `baud`: 10000 / baud, halves to even.
std::int16_t CharTimeFor(int baud);

// The family name identification gives, by the code the meter reports
// (empty for code 0, which leaves the name as it was).
std::string reportedFamilyName(int code);

// True when a counter's option byte says it has the VF custom-curve memory.
bool vfCurveFromOptionByte(long v);

} // namespace meterlink
