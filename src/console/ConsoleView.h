#pragma once

// What the console and the remote display modes show, and where: the
// indicators, the value box and its title, the help area, the command box
// and the memory table window. The main menu window provides it; a test may
// provide its own.

#include "session/CellTable.h"

#include <cstdint>
#include <string>

namespace console {

class ConsoleView {
  public:
    virtual ~ConsoleView() = default;

    virtual void setSendColour(std::uint32_t rgb) = 0;         // lblSendC
    virtual void setReceiveColour(std::uint32_t rgb) = 0;      // lblRcvC
    virtual void setValueText(const std::string& text) = 0;    // txtValue
    virtual void setValueCaption(const std::string& text) = 0; // lblValue
    virtual void focusCommand() = 0;                           // txtCommand

    // The help area: cleared, then lines printed one below the other.
    virtual void clearHelp() = 0;
    virtual void printHelp(const std::string& line) = 0;

    // The memory table window. Its text colour applies to the window as it
    // is and to the next one made.
    virtual void setTableColour(std::uint32_t rgb) = 0;
    // Shows the window (made when there is none) and returns its cells as
    // they stand; the caption stays as it was.
    virtual session::CellTable& showTable() = 0;
    // Puts the cells returned by showTable() on the screen.
    virtual void tableWritten() = 0;
    // Shows the RAM table with the values held in memory.RamHeld & co.
    virtual void showHeldRam() = 0;
    // The table just shown was made of a reply that is not the meter's hex
    // digits (noise on the line, two meters at once): said beside the table,
    // which keeps its layout, until the next table is shown.
    virtual void noteGarbledTable(const std::string& line) = 0;
};

} // namespace console
