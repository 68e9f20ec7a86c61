/*
 * Rules behind the console that do no meter I/O. They read a typed command's address range and
 * decide how an X answer is shown. They split a RAM answer into its pages and place byte and
 * high/low listings in a cell table of four columns. They also check a typed line before sending
 * and build help text for the remote display modes and the masked display's record. They work only
 * on strings and the session's console and memory state.
 */
#include "console/ConsoleRules.h"

#include "link/Protocol.h"
#include "memory/MemoryMaps.h"
#include "session/ConsoleState.h"
#include "session/MemoryState.h"

#include <cstdint>
#include <cstdio>

namespace console {

using meterlink::countFromChar;
using meterlink::hex2;
using meterlink::hexValue;
using meterlink::isHex;
using meterlink::leadingDecimal;
using session::CellTable;
using session::ConsoleState;
using session::Family;
using session::MemoryState;

namespace {

// Characters [from, from + count) of `text`, as far as it reaches.
std::string part(const std::string& text, size_t from, size_t count) {
    // A start past the end gives an empty string and substr clips the count, e.g. part("ABC", 2,
    // 5) is "C".
    if (from >= text.size()) return {};
    return text.substr(from, count);
}

std::int16_t i16(int v) {
    return static_cast<std::int16_t>(v);
}

// Place of the r-th line of a listing: column 0 from row 1, then column 1,
// then column 3 (column 2 stays empty). False when r lies beyond the table.
bool listPlace(int r, int& column, int& row) {
    // Callers start r at 1, so column 0 begins at row 1 while columns 1 and 3 begin at row 0. For
    // example, r = 30 lands at column 1, row 6, and r = 50 at column 3, row 2.
    if (r < 24) {
        column = 0;
        row = r;
    } else if (r < 48) {
        column = 1;
        row = r - 24;
    } else {
        column = 3;
        row = r - 48;
    }
    return CellTable::inside(column, row);
}

} // namespace

Range rangeOf(const std::string& line) {
    Range r;
    // Characters 4-5 are the highest address in hex and character 3 is the count. With high 0x20
    // and count 4, low is 0x1D; a line shorter than four characters gives count 0, so low is high
    // + 1 and callers' loops do nothing.
    r.high = static_cast<int>(hexValue(part(line, 4, 2)));
    const int count = line.size() > 3 ? countFromChar(line[3]) : 0;
    r.low = r.high - count + 1;
    return r;
}

// Other families keep the default plan. Addresses are checked from high down and the first
// deciding one wins. For a counter, 0x50 to 0x3C stops at 0x50, which has no cell, as HiLoList,
// before the analog range is reached. For a DPM, 0x6D to 0x6C gives a NamedTable with nameOffset
// 40.
XPlan planX(Family meterType, int high, int low) {
    XPlan plan;
    const bool dpmLike = meterType == Family::Dpm || meterType == Family::WeightMeter;
    const bool counter = meterType == Family::Counter;
    if (!dpmLike && !counter) return plan;
    plan.show = XShow::NamedTable;
    for (int a = high; a >= low; --a) {
        if (counter && a > 0x3B && a < 0x40) {
            plan.show = XShow::AnalogNotice;
            return plan;
        }
        if (a > 0x69 && a < 0x6E) plan.nameOffset = 40;
        if (counter && a > 0xBB && a < 0xC0) plan.nameOffset = 130;
        // DPM and weight meters have cells at 00-34, 3C-3F and 6C-6D; counters at 00-31, 6A-6D and
        // BC-BF.
        const bool unmapped =
            dpmLike ? (a < 0 || (a > 0x34 && a < 0x3C) || (a > 0x3F && a < 0x6C) || a > 0x6D)
                    : (a < 0 || (a > 0x31 && a < 0x6A) || (a > 0x6D && a < 0xBC) || a > 0xBF);
        if (unmapped) {
            plan.show = XShow::HiLoList;
            return plan;
        }
    }
    return plan;
}

const char* const kAnalogNotice = "The Analog Output Calibration resides in \n"
                                  "3F to 3C of the Analog Output EEPROM.\n"
                                  "To get that data use BF to BC (Counter Only).";

void holdRamAnswer(MemoryState& m, int high, int low, const std::string& answer) {
    m.RamHeld = true;
    m.TblData = answer;
    m.TblHigh = i16(high);
    m.TblLow = i16(low);
    m.RamSpan = 1;
    // Page 2 alone when the whole range is at or above 0x80, page 1 alone when it is at or below
    // 0x7F.
    if (low >= 0x80) {
        m.RamPage = 2;
        return;
    }
    m.RamPage = 1;
    if (high <= 0x7F) return;
    // Both pages: the answer lists the highest location first, two digits
    // each, so page 2's part comes first. Each part is cut by its place in
    // the answer, so digits missing from a short answer leave the lowest
    // locations empty rather than shifting page 2's values into page 1.
    m.RamSpan = 2;
    // For high 0x81 and low 0x7E, page 2 takes the first 4 characters (0x81, 0x80) and page 1 the
    // next 4 (0x7F, 0x7E).
    const size_t highChars = size_t(high - 0x7F) * 2;
    m.RamHighData = part(answer, 0, highChars);
    m.RamHighFrom = 0x80;
    m.RamHighTo = i16(high);
    m.RamLowData = part(answer, highChars, size_t(0x80 - low) * 2);
    m.RamLowFrom = i16(low);
    m.RamLowTo = 0x7F;
}

int ShowByteList(CellTable& t, int high, int low, const std::string& data) {
    t.fixedRows = 0;
    int leftOut = 0;
    for (int a = high; a >= low; --a) {
        // k counts addresses from the highest, matching their order in the answer, two digits
        // each; the lowest address goes at place 1.
        const size_t k = size_t(high - a);
        int column = 0, row = 0;
        if (!listPlace(a - low + 1, column, row)) {
            ++leftOut;
            continue;
        }
        t.at(column, row) = hex2(unsigned(a)) + "   " + part(data, 2 * k, 2);
    }
    return leftOut;
}

int ShowHiLoList(CellTable& t, int high, int low, const std::string& data) {
    t.fixedRows = 0;
    int leftOut = 0;
    for (int a = high; a >= low; --a) {
        const size_t k = size_t(high - a);
        int column = 0, row = 0;
        // Each address takes two places: H at the odd place 2(a - low) + 1 and L one row above it.
        // Odd places never fall on row 0, so row - 1 stays inside. The first two of four digits
        // are H and the next two L.
        if (!listPlace(2 * (a - low) + 1, column, row)) {
            ++leftOut;
            continue;
        }
        const std::string where = hex2(unsigned(a));
        t.at(column, row) = where + "H  " + part(data, 4 * k, 2);
        t.at(column, row - 1) = where + "L  " + part(data, 4 * k + 2, 2);
    }
    return leftOut;
}

std::string leftOutCaption(int leftOut) {
    return std::to_string(leftOut) + " not listed";
}

const char* const kNotSentBusy = "Not sent: a command is still running";

std::string unsendableMessage(size_t position, char32_t code) {
    char hex[16];
    // For example, code 0x20AC gives "U+20AC"; 16 bytes hold even the widest char32_t value.
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(code));
    return "Character " + std::to_string(position) + " of the line (" + hex +
           ") cannot be sent: the Meter takes only 8-bit (Latin-1) characters.";
}

std::optional<std::string> unsendableLine(const std::u32string& typed) {
    // Length is checked first; after that the first line break or code above 0xFF is reported with
    // its 1-based place, and nullopt means the line can be sent.
    if (typed.size() > kLongestTypedLine)
        return "The line is " + std::to_string(typed.size()) +
               " characters long: the command box holds at most " +
               std::to_string(kLongestTypedLine) + ".";
    for (size_t i = 0; i < typed.size(); ++i) {
        const char32_t code = typed[i];
        if (code == U'\r' || code == U'\n')
            return "Character " + std::to_string(i + 1) +
                   " of the line is a line break: a command line is one line.";
        if (code > 0xFF) return unsendableMessage(i + 1, code);
    }
    return std::nullopt;
}

std::vector<std::string> modeHelpLines(const std::string& answer) {
    const std::string modeChar = part(answer, 0, 1);
    // Only the first character of the answer counts: 0-6 get the H/K/L help, 7 normal reading, 8-B
    // an index 0-3 into the tables below, e.g. '9' gives "2nd" and +222.222; higher modes give no
    // lines.
    const int mode = static_cast<int>(hexValue(modeChar));
    if (mode <= 6)
        return {"   For current display mode '" + modeChar + "' use H, K or L Command",
                "     H overrides display value", "     K goes to Item 3 if not used",
                "     L does both of the above", "        For Example:  *1L+123.456"};
    static const char* const kOrdinal[] = {"1st", "2nd", "3rd", "4th"};
    static const char* const kShown[] = {"+111.111", "+222.222", "+333.333", "-444.444"};
    if (mode == 7) return {"   Normal reading value.  For Example, +123.456"};
    if (mode <= 0xB) {
        const int i = mode - 8;
        return {std::string("   ") + kOrdinal[i] + " of 1 to 4 normal reading values.",
                std::string("   +111.111+222.222+333.333-444.444 displays ") + kShown[i]};
    }
    return {};
}

std::vector<std::string> showMaskParams(ConsoleState& c, const std::string& answer) {
    for (int k = 1; k <= 4; ++k)
        c.MaskParam[size_t(k)] = part(answer, size_t(8 - 2 * k), 2);
    auto character = [&](int k) {
        const long v = hexValue(c.MaskParam[size_t(k)]);
        // Values below 33 show as a blank; for the record "07032423", Start shows "#(23/35)" and
        // Stop "$(24/36)".
        const std::string shown = v >= 33 ? std::string(1, static_cast<char>(v)) : " ";
        return shown + "(" + c.MaskParam[size_t(k)] + "/" + std::to_string(v) + ")";
    };
    auto number = [&](int k) { return " " + std::to_string(hexValue(c.MaskParam[size_t(k)])); };
    return {"           (Hex/Decimal Values)", "Start = " + character(1),
            "Stop  =  " + character(2), "Skip  =  " + number(3), "Show  =  " + number(4)};
}

bool isMaskRecord(const std::string& answer) {
    return answer.size() == 8 && isHex(answer);
}

bool isMaskCharacter(const std::string& typed) {
    return typed.size() == 2 && isHex(typed);
}

// Surrounding blanks are dropped, then only decimal digits up to 255 pass. For example, " 12 "
// gives "0C" and "0007" gives "07"; a blank entry or any sign or letter gives nullopt.
std::optional<std::string> maskNumberHex(const std::string& typed) {
    const size_t first = typed.find_first_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    const std::string digits = typed.substr(first, typed.find_last_not_of(' ') - first + 1);
    if (digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const long v = leadingDecimal(digits);
    if (v > 255) return std::nullopt;
    return hex2(static_cast<unsigned>(v));
}

} // namespace console
