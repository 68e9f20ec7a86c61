/*
 * Reads and writes the meter's word-wide non-volatile memory, byte-wide RAM and transducer memory
 * as hex text, and keeps RAM working copies in step with the stored words. Each non-volatile write
 * goes through applyWrite, which refreshes the RAM bytes whose source word changed and that are
 * flagged to apply on write; takeWorkingCopies refreshes all of them after a full load. End
 * characters, display mode and display mask live in fixed stored words, while showLive writes
 * value, peak and shown text into RAM places that depend on the layout. The memories belong to the
 * caller; this class holds references to them.
 */
#include "MemoryAccess.h"

#include <cmath>

namespace sim {

namespace {

const char* kHex = "0123456789ABCDEF";

// Two uppercase hex digits from the low eight bits of v.
std::string hex2(unsigned v) {
    return {kHex[(v >> 4) & 15], kHex[v & 15]};
}
std::string hex4(unsigned v) {
    return hex2(v >> 8) + hex2(v);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

MemoryAccess::MemoryAccess(Layout layout, NvMemory& nv, RamMemory& ram, NvMemory& teds)
    : layout_(layout), keys_(keyPlaces(layout)), nv_(nv), ram_(ram), teds_(teds) {}

void MemoryAccess::setDisplayMode(int mode) {
    const std::uint8_t b =
        static_cast<std::uint8_t>((nvByte(nv_, keys_.lockout2) & 0x0F) | ((mode & 15) << 4));
    setNvByte(nv_, keys_.lockout2, b);
    ram_[keys_.ramMode] =
        static_cast<std::uint8_t>((ram_[keys_.ramMode] & 0x0F) | ((mode & 15) << 4));
}

void MemoryAccess::setEndChars(bool custom, std::uint8_t tstop, std::uint8_t tstart) {
    // Word 0x6C holds the stop character in its high byte and the start character in its low byte;
    // bit 0x20 of word 0x6D turns them on.
    nv_[0x6C] = static_cast<std::uint16_t>((tstop << 8) | tstart);
    nv_[0x6D] = static_cast<std::uint16_t>(custom ? (nv_[0x6D] | 0x20) : (nv_[0x6D] & ~0x20));
    applyWrite(0x6C);
}

std::string MemoryAccess::readingFrame(const std::string& text) const {
    const bool custom = (nv_[0x6D] & 0x20) != 0;
    const char tstop = static_cast<char>(nv_[0x6C] >> 8);
    const char tstart = static_cast<char>(nv_[0x6C] & 0xFF);
    // Two zero characters count as no custom framing, so the reading ends in a carriage return;
    // otherwise a zero character is just left out.
    if (!custom || (tstop == 0 && tstart == 0)) return text + '\r';
    std::string frame;
    if (tstart != 0) frame += tstart;
    frame += text;
    if (tstop != 0) frame += tstop;
    return frame;
}

char MemoryAccess::lineEnd() const {
    return (nv_[0x6D] & 0x20) ? static_cast<char>(nv_[0x6C] >> 8) : '\r';
}

DisplayMask MemoryAccess::displayMask() const {
    return {static_cast<char>(nv_[0x6A] & 0xFF), static_cast<char>(nv_[0x6A] >> 8),
            nv_[0x6B] & 0xFF, nv_[0x6B] >> 8};
}

// count words from `highest` downward, wrapping below 0 to 0xFF: count 3 from word 1 reads words
// 1, 0 and 0xFF.
std::string MemoryAccess::readNv(int count, int highest) const {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += hex4(nv_[(highest - i) & 0xFF]);
    return text;
}

std::string MemoryAccess::readRam(int count, int highest) const {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += hex2(ram_[(highest - i) & 0xFF]);
    return text;
}

void MemoryAccess::writeNv(int count, int highest, const std::string& data) {
    write(nv_, count, highest, data, false);
}

void MemoryAccess::writeTeds(int count, int highest, const std::string& data) {
    write(teds_, count, highest, data, true);
}

void MemoryAccess::write(NvMemory& mem, int count, int highest, const std::string& data,
                         bool isTeds) {
    for (int i = 0; i < count; ++i) {
        // Stops when the data runs out before the word's four characters; the words already
        // written stay written.
        if (data.size() < static_cast<size_t>(4 * i + 4)) break;
        int v = 0;
        bool ok = true;
        for (int k = 0; k < 4; ++k) {
            const int d = hexDigit(data[4 * i + k]);
            if (d < 0) ok = false;
            v = v * 16 + (d < 0 ? 0 : d);
        }
        if (!ok) break; // the rest of the data is not hex: stop writing there
        const int loc = (highest - i) & 0xFF;
        if (!isTeds && loc == 0x6D) {
            // The firmware version and the family are the meter's own; only
            // the upper bits of MTYPE (output format) can be set.
            v = (mem[loc] & 0xFF1F) | (v & 0x00E0);
        }
        mem[loc] = static_cast<std::uint16_t>(v);
        // Writes to the transducer memory affect no working copy.
        if (!isTeds) applyWrite(loc);
    }
}

void MemoryAccess::loadStored(const NvMemory& words) {
    const std::uint16_t identity = nv_[0x6D];
    const std::uint8_t serial = nvByte(nv_, keys_.serial);
    nv_ = words;
    // Everything comes from the stored words except the identity: the firmware and family bits of
    // 0x6D and the serial byte stay the running meter's own.
    nv_[0x6D] = static_cast<std::uint16_t>((identity & 0xFF1F) | (words[0x6D] & 0x00E0));
    setNvByte(nv_, keys_.serial, serial);
    takeWorkingCopies();
}

void MemoryAccess::takeWorkingCopies() {
    for (const auto& c : workingCopies(layout_))
        ram_[c.ram] = nvByte(nv_, c.nv);
    // The fitted option bits are forced on after copying, so no stored word can clear them.
    ram_[keys_.ramOptions] |= kFittedOptionBits;
}

void MemoryAccess::applyWrite(int word) {
    for (const auto& c : workingCopies(layout_)) {
        // Copies not flagged to apply on write keep their old RAM value until the next
        // takeWorkingCopies.
        if (c.nv.word != word || !c.appliedOnWrite) continue;
        ram_[c.ram] = nvByte(nv_, c.nv);
        if (c.ram == keys_.ramOptions) ram_[c.ram] |= kFittedOptionBits;
    }
}

void MemoryAccess::showLive(double value, double peak, int decimals, const std::string& shown) {
    // 12.345 at 2 decimals becomes 1235 counts; a negative value becomes two's complement, of
    // which put24 keeps the low 24 bits.
    auto counts = [&](double v) {
        return static_cast<std::uint32_t>(
            static_cast<std::int32_t>(std::lround(v * std::pow(10.0, decimals))));
    };
    auto put24 = [&](int at, std::uint32_t v) {
        // Most significant byte first, in three consecutive RAM bytes.
        ram_[at] = static_cast<std::uint8_t>(v >> 16);
        ram_[at + 1] = static_cast<std::uint8_t>(v >> 8);
        ram_[at + 2] = static_cast<std::uint8_t>(v);
    };
    auto putChars = [&](int at) {
        for (int i = 0; i < 6; ++i) {
            // The last six characters of `shown`, padded with spaces in front when shorter: "12.3"
            // becomes "  12.3".
            const int from = static_cast<int>(shown.size()) - 6 + i;
            ram_[at + i] = static_cast<std::uint8_t>(from >= 0 ? shown[from] : ' ');
        }
    };
    switch (layout_) {
    case Layout::Counter:
        put24(0x80, counts(value));
        put24(0xBF, counts(value));
        put24(0xCB, counts(peak));
        putChars(0x4A);
        break;
    case Layout::Weight:
        put24(0x14, counts(value));
        put24(0xAB, counts(peak));
        put24(0xAE, counts(value));
        putChars(0x3A);
        break;
    case Layout::Dpm:
        put24(0xAB, counts(peak));
        put24(0xAE, counts(value));
        put24(0xB5, counts(value));
        putChars(0x3A);
        break;
    }
}

void MemoryAccess::clearCounters() {
    for (int a = 0x80; a <= 0x94; ++a)
        ram_[a] = 0;
}

void MemoryAccess::clearLatchedAlarms() {
    ram_[0x28] = 0;
}

} // namespace sim
