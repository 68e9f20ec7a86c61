#pragma once

// What the console makes of a typed line and of the meter's answer, and the
// help texts of the remote display modes. Plain rules on texts and tables:
// no link, no windows.

#include "session/CellTable.h"
#include "session/Family.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace session {
struct ConsoleState;
} // namespace session
namespace session {
struct MemoryState;
} // namespace session

namespace console {

// The range of a typed G, R or X line: characters 5 and 6 give the highest
// location (leading hex digits, none: 0), character 4 the count. A line
// too short to carry a count reads as an empty range (low = high + 1).
struct Range {
    int high = 0;
    int low = 1;
};
Range rangeOf(const std::string& line);

// How an X answer is shown, by family.
enum class XShow {
    NamedTable,   // every location has a named cell: the family's main map
    HiLoList,     // a plain listing, low byte above high byte
    AnalogNotice, // a counter's analog-output calibration: a notice, no table
    Nothing,      // a family without a map: the window stays as it is
};
struct XPlan {
    XShow show = XShow::Nothing;
    int nameOffset = 0; // location - nameOffset = entry of the cell map
};
XPlan planX(session::Family meterType, int high, int low);

// The text of the counter's analog-output notice.
extern const char* const kAnalogNotice;

// Holds a RAM answer for the RAM table: the range, the data and, when the
// range lies on both pages, each page's part.
void holdRamAnswer(session::MemoryState& m, int high, int low, const std::string& answer);

// The two plain listings. Both set no fixed rows, write only the cells of
// the range (the others keep their text) and return how many locations did
// not fit into the table (the highest ones): a byte list holds 72
// locations, a high/low list 36.
int ShowByteList(session::CellTable& t, int high, int low, const std::string& data);
int ShowHiLoList(session::CellTable& t, int high, int low, const std::string& data);
constexpr int kByteListPlaces = 72;
constexpr int kHiLoListPlaces = 36;

// What lblValue says when a listing left locations out.
std::string leftOutCaption(int leftOut);

// What the value box says when Enter is pressed while a command still holds
// the link: the line in the box was not sent.
extern const char* const kNotSentBusy;

// The message that refuses a typed line holding a character the meter's
// 8-bit protocol cannot carry: `position` counts from 1 along the line as
// typed, `code` is the character's Unicode code point.
std::string unsendableMessage(size_t position, char32_t code);

// The most characters the command box holds.
constexpr size_t kLongestTypedLine = 32767;
// Why a typed line (its characters as typed) cannot go to the meter as one
// command line: longer than the command box holds, a line break in it (what
// follows would reach the meter as a second command), or a character the
// 8-bit protocol cannot carry (unsendableMessage). None when it can.
std::optional<std::string> unsendableLine(const std::u32string& typed);

// The help lines of remote display modes 0 to B for the meter's answer to
// the read of RAM location 34 (its first character is the mode).
std::vector<std::string> modeHelpLines(const std::string& answer);

// Mode C: splits an answer to the read of words 6B-6A into MaskParam and
// returns the lines that show the parameters.
std::vector<std::string> showMaskParams(session::ConsoleState& c, const std::string& answer);

// The masked display's record as the meter answers the read of words
// 6B-6A: exactly eight hex digits. Anything else is no answer.
bool isMaskRecord(const std::string& answer);
// A Start or Stop character as typed: exactly two hex digits (either case).
bool isMaskCharacter(const std::string& typed);
// A Skip or Show number as typed: a whole number 0-255 in decimal digits,
// blanks around it allowed, as two upper-case hex digits. Empty when the
// text is anything else: the record has one byte for it.
std::optional<std::string> maskNumberHex(const std::string& typed);

} // namespace console
