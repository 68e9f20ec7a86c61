#pragma once

// The meter's memories as its commands see them: block reads answered as
// hexadecimal text, writes kept with the firmware's rules, the RAM working
// copies of the stored setup, the live values in RAM, and the stored bytes
// the meter itself acts on (address, display mode, end characters, the mask
// of the masked remote display).

#include "MeterMemory.h"

#include <cstdint>
#include <string>

namespace sim {

// The masked remote display's parameters (stored words 6A and 6B).
struct DisplayMask {
    char start;
    char stop;
    int skip;
    int show;
};

class MemoryAccess {
  public:
    // The memories stay the owner's; this works on them in place.
    MemoryAccess(Layout layout, NvMemory& nv, RamMemory& ram, NvMemory& teds);

    // --- what the meter reads from its own memory
    int version() const { return nv_[0x6D] >> 8; }
    int address() const { return ram_[keys_.ramSerial] & 31; }
    int displayMode() const { return ram_[keys_.ramMode] >> 4; }
    void setDisplayMode(int mode);
    // Custom end characters: MTYPE bit 5, with TSTOP and TSTART.
    void setEndChars(bool custom, std::uint8_t tstop, std::uint8_t tstart);
    // What ends and starts each reading of the continuous output.
    std::string readingFrame(const std::string& text) const;
    // The byte that ends a line the meter sends: the custom stop character
    // when the setup chooses one, else the carriage return.
    char lineEnd() const;
    DisplayMask displayMask() const;

    // --- the memory commands; `highest` is the first location, counting down
    std::string readNv(int count, int highest) const;  // four hex digits a word
    std::string readRam(int count, int highest) const; // two hex digits a byte
    // Writes words from hex text, stopping where the text is short or not hex.
    void writeNv(int count, int highest, const std::string& data);
    void writeTeds(int count, int highest, const std::string& data);

    // Takes over stored memory kept from an earlier run (see Meter::loadNv).
    void loadStored(const NvMemory& words);
    // At a meter reset the RAM takes its working copies afresh.
    void takeWorkingCopies();
    // What the meter shows now, in the RAM places the family keeps it:
    // the value and the peak in counts of `decimals`, and the display's text.
    void showLive(double value, double peak, int decimals, const std::string& shown);

    void clearCounters();      // a counter's count registers
    void clearLatchedAlarms(); // ALOUT

  private:
    void write(NvMemory& mem, int count, int highest, const std::string& data, bool teds);
    void applyWrite(int word);

    Layout layout_;
    KeyPlaces keys_;
    NvMemory& nv_;
    RamMemory& ram_;
    NvMemory& teds_;
};

} // namespace sim
