#include "console/ConsoleProcedures.h"

#include "console/ConsoleRules.h"
#include "link/Protocol.h"
#include "link/Transport.h"
#include "memory/MapBuilders.h"
#include "memory/MemoryMaps.h"
#include "memory/MemoryReader.h"

#include <functional>
#include <optional>

namespace console {

using memory::buildNvMap;
using memory::FillNvCells;
using namespace meterlink;
using session::CellTable;
using session::Family;
using session::MemoryBlock;
using session::Session;

using platform::Answer;
using platform::Buttons;
using platform::Icon;

namespace {

const char* const kCommFailure = "Communications failure.";

std::string trimBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Receives the answer of a G, R or X line: false (receive indicator red,
// failure in the value title) when none came.
bool receiveTableAnswer(Session& s, ConsoleView& v) {
    const bool answered = awaitReply(s);
    WaitSeconds(s, 1.0f);
    v.setReceiveColour(s.colours.ClrWhite);
    if (answered) return true;
    v.setReceiveColour(s.colours.ClrRed);
    v.setValueCaption(kCommFailure);
    return false;
}

void reportLeftOut(ConsoleView& v, int leftOut) {
    if (leftOut > 0) v.setValueCaption(console::leftOutCaption(leftOut));
}

// G and R: the answer is held for the RAM table (G) or listed byte by byte
// in red (R).
void showRamAnswer(Session& s, ConsoleView& v, char letter, const console::Range& r) {
    auto& m = s.memory;
    console::holdRamAnswer(m, r.high, r.low, s.link.RcvStr);
    if (letter == 'R') {
        v.setTableColour(s.colours.ClrRed);
        CellTable& t = v.showTable();
        const int leftOut = console::ShowByteList(t, r.high, r.low, m.TblData);
        v.tableWritten();
        reportLeftOut(v, leftOut);
        return;
    }
    v.showTable();
    v.showHeldRam();
}

// X: the family's named table when every location has a cell, else a
// high/low listing. False when the procedure ends at the counter's notice.
bool showNvAnswer(Session& s, ConsoleView& v, const console::Range& r) {
    auto& m = s.memory;
    m.TblHigh = static_cast<std::int16_t>(r.high);
    m.TblLow = static_cast<std::int16_t>(r.low);
    m.TblData = s.link.RcvStr;
    CellTable& t = v.showTable();
    const console::XPlan plan = console::planX(s.meter.family(), r.high, r.low);
    m.NameOffset = static_cast<std::int16_t>(plan.nameOffset);
    switch (plan.show) {
    case console::XShow::AnalogNotice:
        s.dialogs.message(console::kAnalogNotice, " ", Buttons::Ok, Icon::None);
        return false;
    case console::XShow::NamedTable:
        buildNvMap(s, t,
                   s.meter.family() == Family::Dpm           ? memory::NvMap::Dpm
                   : s.meter.family() == Family::WeightMeter ? memory::NvMap::Weight
                                                             : memory::NvMap::Counter);
        FillNvCells(t, m.NvCellMap, MemoryBlock{r.high, r.low, m.TblData, plan.nameOffset});
        v.tableWritten();
        return true;
    case console::XShow::HiLoList: {
        const int leftOut = console::ShowHiLoList(t, r.high, r.low, m.TblData);
        v.tableWritten();
        reportLeftOut(v, leftOut);
        return true;
    }
    case console::XShow::Nothing:
        return true;
    }
    return true;
}

} // namespace

void runCommandLine(Session& s, ConsoleView& v, const std::string& typed) {
    auto& link = s.link;
    const auto& c = s.colours;
    v.setTableColour(c.ClrBlack);
    const std::string line = trimBlanks(typed);
    v.setSendColour(c.ClrGreen);
    v.setValueText("");

    if (line == "|") {
        // Sent as it is; the send indicator stays green until the next key.
        sendLine(s, line);
        return;
    }

    if (link.RawSend) {
        sendLine(s, s.console.HexEscapes ? expandEscapes(line) : line);
        WaitSeconds(s, 1.0f);
    } else {
        v.setValueCaption("Value");
        // The line goes out before any check: the operator may mean it.
        sendLine(s, line);
        const char letter = line.size() > 2 ? line[2] : ' ';
        if (letter == ' ') {
            s.dialogs.message("No Command present", "Error", Buttons::Ok, Icon::Critical);
        } else {
            if (static_cast<unsigned char>(letter) > 91)
                s.dialogs.message("Command letters must be caps", "Error", Buttons::Ok,
                                  Icon::Critical);
            const console::Range range = console::rangeOf(line);
            switch (letter) {
            case 'B': {
                const bool answered = awaitReply(s);
                WaitSeconds(s, 1.0f);
                v.setSendColour(c.ClrWhite);
                if (!answered) {
                    v.setReceiveColour(c.ClrRed);
                    v.setValueCaption(kCommFailure);
                } else {
                    v.setReceiveColour(c.ClrGreen);
                    v.setValueText(link.RcvStr);
                }
                WaitSeconds(s, 1.0f);
                v.setReceiveColour(c.ClrWhite);
                break;
            }
            case 'G':
            case 'R':
                if (receiveTableAnswer(s, v)) {
                    const std::string fault = memory::typedReplyFault(link.RcvStr);
                    showRamAnswer(s, v, letter, range);
                    if (!fault.empty()) v.noteGarbledTable(line);
                }
                break;
            case 'X':
                if (receiveTableAnswer(s, v)) {
                    // Judged before the names are built: a DPM's ask for its board.
                    const std::string fault = memory::typedReplyFault(link.RcvStr);
                    if (!showNvAnswer(s, v, range))
                        return; // after the notice: no pause, the send indicator stays green
                    if (!fault.empty()) v.noteGarbledTable(line);
                }
                break;
            default:
                break; // no answer is read
            }
        }
        WaitSeconds(s, 1.0f);
    }
    v.setSendColour(c.ClrWhite);
    s.memory.NameOffset = 0;
}

void commandKeyTyped(Session& s, ConsoleView& v) {
    v.setSendColour(s.colours.ClrWhite);
    s.memory.NameOffset = 0;
}

void customCommand(Session& s, ConsoleView& v) {
    v.clearHelp();
    s.link.RawSend = false;
    s.console.HexEscapes = false;
    v.focusCommand();
}

void remoteModes0B(Session& s, ConsoleView& v) {
    s.link.RawSend = false;
    s.console.HexEscapes = false;
    v.clearHelp();
    // No answer reads as an empty one (mode 0), never as a stale reply.
    const std::string answer = ask(s, "G134") ? s.link.RcvStr : std::string();
    for (const std::string& line : console::modeHelpLines(answer))
        v.printHelp(line);
}

namespace {

// What reading the masked display's record gave.
struct MaskRead {
    std::optional<std::string> record; // eight hex digits
    bool answered = false;             // something came, record or not
    // How a read without a record is told, before what it means.
    std::string fault() const {
        return answered ? "    The Meter's answer is not a parameter record"
                        : "    The Meter did not answer";
    }
};

// Reads the masked display's record. Silence and an answer that is not a
// record (junk, part of one, our own command heard back) both leave no
// record, and are told apart.
MaskRead readMaskRecord(Session& s, ConsoleView& v) {
    v.setSendColour(s.colours.ClrWhite);
    v.setReceiveColour(s.colours.ClrGreen);
    // Whatever is in it after the receive came with this answer.
    s.link.RcvStr.clear();
    MaskRead read;
    const bool whole = askAt(s, kModeCAddress, "X26B");
    read.answered = whole || !s.link.RcvStr.empty();
    if (whole && console::isMaskRecord(s.link.RcvStr)) read.record = s.link.RcvStr;
    return read;
}

void printLines(ConsoleView& v, const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        v.printHelp(line);
}

// One entry of the record: asked until it is empty (cancelled or nothing
// typed: the value read stays) or right for its place.
void askMaskEntry(Session& s, const char* prompt, const char* refusal,
                  const std::function<std::optional<std::string>(const std::string&)>& accept,
                  std::string& param) {
    for (;;) {
        const std::optional<std::string> typed = s.dialogs.input(prompt, " ", "");
        if (!typed || typed->empty()) return;
        if (const std::optional<std::string> digits = accept(*typed)) {
            param = *digits;
            return;
        }
        s.dialogs.message(refusal, " ", Buttons::Ok, Icon::Critical);
    }
}

// The operator's new parameters, written and read back. The record read
// from the meter is whole, and every entry is checked, so the write carries
// exactly the eight digits the record holds.
void changeMaskParams(Session& s, ConsoleView& v) {
    auto& p = s.console.MaskParam;
    auto character = [](const std::string& typed) -> std::optional<std::string> {
        if (!console::isMaskCharacter(typed)) return std::nullopt;
        return typed; // as typed: the read-back shows what the meter kept
    };
    askMaskEntry(s, "Enter the START character (2-Char Hex) = ",
                 "The START character must be two hex digits (00 to FF).", character, p[1]);
    askMaskEntry(s, "Enter the STOP character (2-Char Hex)  = ",
                 "The STOP character must be two hex digits (00 to FF).", character, p[2]);
    askMaskEntry(
        s, "Enter the SKIP number = ", "The SKIP number must be a whole number from 0 to 255.",
        console::maskNumberHex, p[3]);
    askMaskEntry(
        s, "Enter the SHOW number = ", "The SHOW number must be a whole number from 0 to 255.",
        console::maskNumberHex, p[4]);

    const std::string data = p[4] + p[3] + p[2] + p[1];
    v.setSendColour(s.colours.ClrGreen);
    sendAt(s, kModeCAddress, "W26B" + data);
    v.clearHelp();
    v.printHelp("    Wait");
    WaitSeconds(s, 2.0f);
    const MaskRead readBack = readMaskRecord(s, v);
    const std::optional<std::string>& stored = readBack.record;
    v.clearHelp();
    if (!stored) {
        v.printHelp(readBack.fault() + ": entered data " + data + " is not verified");
    } else if (*stored == data) {
        v.printHelp("Verified");
        printLines(v, console::showMaskParams(s.console, *stored));
    } else {
        v.printHelp("Stored Data " + *stored + " does not agree with entered data " + data);
    }
}

} // namespace

void remoteModeC(Session& s, ConsoleView& v) {
    s.link.RawSend = false;
    s.console.HexEscapes = false;
    s.console.MaskParam = {};
    v.clearHelp();
    printLines(v, {"   Masked Remote Display using Start, Skip, Show and Stop characters",
                   "     For Example:  #123456.789abc$xyz displays 456.789 for",
                   "                          Start = #, Skip = 3, Show = 7, Stop = $"});

    auto yes = [&s](const char* question) {
        // No is the default: Enter leaves the meter's parameters alone.
        return s.dialogs.askYesNo(question, " ", Icon::Question, Answer::No) == Answer::Yes;
    };

    if (yes("Display or Change current Start, Skip, Show or Stop parameters ? ")) {
        v.clearHelp();
        // The parameters are kept at address 1: on a shared bus whose connected
        // meter has another address they belong to another meter, and are left
        // alone (the display mode itself goes on).
        const std::string conflict = imageAddressConflict(s.meter.MultiDrop, s.meter.MeterAddr);
        if (!conflict.empty()) {
            s.dialogs.message(conflict, " ", Buttons::Ok, Icon::Critical);
        } else {
            if (s.dialogs.message("Take the Meter out of Display Mode C and then select OK", " ",
                                  Buttons::OkCancel, Icon::Critical) == Answer::Cancel)
                return;
            v.printHelp("    Wait");
            v.setSendColour(s.colours.ClrGreen);
            send(s, "A1"); // the connected meter stops its continuous output
            WaitSeconds(s, 1.0f);
            // The parameters are read and written at address 1; the connected
            // meter's address stays as it is for every other command.
            const MaskRead read = readMaskRecord(s, v);
            v.setReceiveColour(s.colours.ClrWhite);
            v.clearHelp();
            if (!read.record) {
                // Nothing to show, and nothing to change: a write needs the
                // whole record, and junk must never be written back.
                v.printHelp(read.fault() + ": its parameters cannot be changed");
            } else {
                printLines(v, console::showMaskParams(s.console, *read.record));
                if (yes("Change parameters ? ")) changeMaskParams(s, v);
            }
        }
    }

    s.console.HexEscapes = yes("Include non-printable characters in hex format (' XX) ?");
    v.printHelp("Put Meter in Display Mode C before sending Remote Display Command");
    v.printHelp("Use the hex character '20 for any required leading spaces");
    v.focusCommand();
    s.link.RawSend = true;
    v.setReceiveColour(s.colours.ClrWhite);
}

} // namespace console
