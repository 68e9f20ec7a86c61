#pragma once

// The meter protocol's small rules, one home each: address characters,
// count characters, reading numbers from meter and operator texts, and
// rounding.

#include <cstdint>
#include <string>
#include <string_view>

namespace meterlink {

struct AddressForms {
    std::int16_t number; // 0-31
    std::string command; // one character used in commands: base-32 digit 0-9, A-V
    std::string shown;   // as the operator sees it: one hex digit, "." after it from 16 on
};

// n is first reduced to its low five bits.
AddressForms addressForms(long n);

// The count character of a memory-access command: 0-9 then A-Z for 10-35.
char countChar(int count);
// The count a character stands for (character code - 48, and 7 less above 9).
int countFromChar(char c);

// Value of the leading hexadecimal digits (either case); none gives 0.
long hexValue(std::string_view text);
// Value of the leading decimal digits; none gives 0.
long leadingDecimal(std::string_view text);

// Nearest integer, halves to even. Used for every real-to-integer conversion.
long roundHalfEven(double x);
// The same, clamped into the 16-bit signed range.
std::int16_t toInt16(double x);

// Numeric value of an operator's or meter's text: blanks anywhere are
// skipped, then an optional sign, digits with at most one point, and an
// optional exponent written E or D. Reading stops at the first character
// that does not fit; a text with no number gives 0.
double numericValue(std::string_view text);

// True when `text` is not empty and every character is a hexadecimal digit
// (either case). A reply that is parsed as hex must pass this before any
// value taken from it is used, let alone written back into a meter.
bool isHex(std::string_view text);

// Two upper-case hexadecimal digits of the low byte of v.
std::string hex2(unsigned v);

// One byte of a reply or a file as a message names it: itself when it is
// printable ASCII, else its code ("the character of code EE hex").
std::string characterText(char c);

// The memory-image, TEDS and masked-display commands always go to address
// "1". On a bus shared by several meters (multiDrop) whose connected meter
// has another address (meterAddr, its command character), they would act on
// meter 1, which the operator did not name: the message saying so, for a
// refusal before anything is sent. "" when there is no such conflict (a
// single meter on its own line, or the connected meter is meter 1).
std::string imageAddressConflict(bool multiDrop, const std::string& meterAddr);

} // namespace meterlink
