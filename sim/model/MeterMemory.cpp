/*
 * Builds a meter's first stored words and RAM from its config, and gives, for each memory layout,
 * which RAM bytes are working copies of which stored bytes. A stored byte is named by its word and
 * half; its byte index is the word times two, plus one for the high half, so 24-bit settings can
 * run downward across words. initialNv starts from FFFF in every word, then writes the layout's
 * setup, the custom-curve areas and the shared words 6A-6D. initialRam fills RAM with seeded
 * filler, sets flags at rest and copies each working byte from the stored words, so it needs the
 * stored words initialNv built from the same config.
 */
#include "MeterMemory.h"

#include <initializer_list>

namespace sim {

namespace {

// The word is cast to a byte, so only words 00-FF can be named.
constexpr NvByte lo(int word) {
    return {static_cast<std::uint8_t>(word), false};
}
constexpr NvByte hi(int word) {
    return {static_cast<std::uint8_t>(word), true};
}

// For example, hi(0x02) has index 5, and byteAt(5) gives word 2, high half again.
int byteIndex(NvByte b) {
    return b.word * 2 + (b.high ? 1 : 0);
}
NvByte byteAt(int index) {
    return {static_cast<std::uint8_t>((index >> 1) & 0xFF), (index & 1) != 0};
}

// A 24-bit setting occupies three consecutive bytes downward from its most
// significant byte (so it straddles words).
void set24(NvMemory& nv, NvByte msb, std::uint32_t value) {
    // For example, set24(nv, lo(0x04), 0x002710) puts 00 in word 4 low, 27 in word 3 high and 10
    // in word 3 low.
    const int i = byteIndex(msb);
    setNvByte(nv, byteAt(i), static_cast<std::uint8_t>(value >> 16));
    setNvByte(nv, byteAt(i - 1), static_cast<std::uint8_t>(value >> 8));
    setNvByte(nv, byteAt(i - 2), static_cast<std::uint8_t>(value));
}

// Three RAM bytes, most significant first, holding the 24-bit setting
// whose most significant stored byte is `msb`.
void copy24(std::vector<WorkingCopy>& out, int ram, NvByte msb) {
    // RAM `ram`, ram+1 and ram+2 take the stored bytes at indexes i, i-1 and i-2; each copy is
    // added with the flag true.
    const int i = byteIndex(msb);
    for (int k = 0; k < 3; ++k)
        out.push_back({static_cast<std::uint8_t>(ram + k), byteAt(i - k), true});
}

// A small, repeatable generator for filler values.
struct Filler {
    std::uint32_t state;
    std::uint32_t next() {
        // Unsigned arithmetic wraps at 32 bits; the same starting state always gives the same
        // sequence, and next() returns the top 24 bits.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

// Gives the rate's position in the list, for example 5 for 9600; any rate not listed gives 7.
int baudCode(int baud) {
    const int rates[] = {300, 600, 1200, 2400, 4800, 9600, 19200};
    for (int i = 0; i < 7; ++i)
        if (rates[i] == baud) return i;
    return 7;
}

std::vector<WorkingCopy> dpmCopies() {
    // Each entry is a RAM address, the stored byte it copies, and a flag.
    std::vector<WorkingCopy> c = {
        {0x2B, lo(0x0F), true},  {0x2C, hi(0x0F), true},  {0x2D, lo(0x10), true},
        {0x2E, hi(0x10), true},  {0x2F, lo(0x11), true},  {0x30, hi(0x11), true},
        {0x31, lo(0x12), false}, {0x32, hi(0x12), false}, {0x33, lo(0x13), true},
        {0x34, hi(0x13), true},  {0x35, lo(0x14), true},  {0x56, lo(0x33), true},
        {0x57, hi(0x33), true},  {0x58, lo(0x34), true},  {0x59, hi(0x34), true},
        {0xBF, hi(0x14), true},  {0xDE, hi(0x15), true},  {0xE2, hi(0x1C), true},
        {0xE3, lo(0x1D), true},  {0xE4, hi(0x1D), true},  {0xE5, lo(0x6C), true},
        {0xE6, hi(0x6C), true},
    };
    // For example, SETPT1 at lo(0x01) has index 2, so RAM 84, 85 and 86 copy word 1 low, word 0
    // high and word 0 low.
    copy24(c, 0x84, lo(0x01)); // SETPT1
    copy24(c, 0x87, hi(0x02)); // SETPT2
    copy24(c, 0x8A, lo(0x04)); // RSCALE
    copy24(c, 0x8D, hi(0x05)); // ROFFSET
    copy24(c, 0x90, lo(0x07)); // LOWIN
    copy24(c, 0x93, hi(0x08)); // LOWRD
    copy24(c, 0x96, lo(0x17)); // DEVIAT1
    copy24(c, 0x99, hi(0x18)); // DEVIAT2
    copy24(c, 0x9C, lo(0x0D)); // ANLOW
    copy24(c, 0x9F, hi(0x0E)); // ANHIGH
    return c;
}

std::vector<WorkingCopy> weightCopies() {
    // Differs from the DPM table in some RAM places and in a few entries that exist only here.
    std::vector<WorkingCopy> c = {
        {0x17, hi(0x1B), false}, {0x2B, lo(0x0F), true},  {0x2C, hi(0x0F), true},
        {0x2D, lo(0x10), true},  {0x2E, hi(0x10), true},  {0x2F, lo(0x11), true},
        {0x30, hi(0x11), true},  {0x31, lo(0x12), false}, {0x32, hi(0x12), false},
        {0x33, lo(0x13), true},  {0x34, hi(0x13), true},  {0x35, lo(0x14), true},
        {0x6B, hi(0x15), true},  {0x6C, lo(0x10), true},  {0x6D, lo(0x1B), true},
        {0xBF, hi(0x14), true},  {0xE1, hi(0x1C), true},  {0xE2, lo(0x1D), true},
        {0xE3, hi(0x1D), true},  {0xE4, lo(0x6C), true},  {0xE5, hi(0x6C), true},
    };
    copy24(c, 0x84, lo(0x01));
    copy24(c, 0x87, hi(0x02));
    copy24(c, 0x8A, lo(0x04));
    copy24(c, 0x8D, hi(0x05));
    copy24(c, 0x90, lo(0x07));
    copy24(c, 0x93, hi(0x08));
    copy24(c, 0x96, lo(0x17)); // SP1DIFF
    copy24(c, 0x99, hi(0x18)); // SP2DIFF
    copy24(c, 0x9C, lo(0x0D));
    copy24(c, 0x9F, hi(0x0E));
    return c;
}

std::vector<WorkingCopy> counterCopies() {
    // Counters keep their setup words from 1B upward, so these copies differ from the DPM and
    // weight tables.
    std::vector<WorkingCopy> c = {
        {0x2B, lo(0x1B), true},  {0x2C, hi(0x1B), true},  {0x2D, lo(0x1C), true},
        {0x2E, hi(0x1C), true},  {0x2F, lo(0x1D), true},  {0x30, hi(0x1D), true},
        {0x31, lo(0x1E), false}, {0x32, hi(0x1E), false}, {0x33, lo(0x1F), false},
        {0x34, hi(0x1F), true},  {0x35, lo(0x20), true},  {0x36, hi(0x20), true},
        {0x37, lo(0x21), true},  {0x38, hi(0x21), true},  {0x39, lo(0x22), true},
        {0x3A, hi(0x22), true},  {0x3B, lo(0x23), true},  {0x3C, hi(0x23), true},
        {0x3D, lo(0x24), true},  {0x3E, hi(0x24), true},  {0x3F, lo(0x25), true},
        {0x40, hi(0x25), true},  {0x41, lo(0x26), true},  {0x42, hi(0x28), true},
        {0x43, lo(0x27), true},  {0x44, hi(0x27), true},  {0x45, lo(0x28), true},
        {0x5D, lo(0x6C), true},  {0x60, lo(0x6A), true},  {0x61, hi(0x6A), true},
        {0x62, lo(0x6B), true},  {0x63, hi(0x6B), true},  {0xE5, hi(0x6C), true},
    };
    copy24(c, 0x99, lo(0x0D)); // SETPT1
    copy24(c, 0x9C, hi(0x0E)); // SETPT2
    copy24(c, 0x9F, lo(0x10)); // SCALE1
    copy24(c, 0xA2, hi(0x11)); // OFFST1
    copy24(c, 0xA5, lo(0x13)); // SCALE2
    copy24(c, 0xA8, hi(0x14)); // OFFST2
    copy24(c, 0xAB, lo(0x16)); // DEVTN1
    copy24(c, 0xAE, hi(0x17)); // DEVTN2
    return c;
}

// The custom-curve area (40-69), and its VF twin (D6-FF) on counters that
// have one: a gently bending curve through 20 points.
void fillCurve(NvMemory& nv, int base, int bend) {
    // `base` is 40 or D6; the writes run up to offset 29, which ends the areas at 69 and FF.
    auto w = [&](int offset, std::uint16_t v) { nv[base + offset] = v; };
    // SCALEIN (41L, 40) and OFFSTIN (42, 41H): 24-bit
    w(0x00, 0x0000);
    w(0x01, 0x0001); // SCALEIN = 010000 (1.0), OFFSTIN high byte 00
    w(0x02, 0x0000);
    w(0x03, 0x1000); // SCALEOUT
    w(0x04, 0x0000); // OFFSTOUT
    w(0x05, 0x0114); // DK = 01, DA = 20 points
    for (int i = 0; i < 10; ++i) {
        // Two points to a word, the first in the low byte; for example, i = 0 gives 10 and 20,
        // stored as 140A. The last pair, 190 and 200, still fits in a byte each.
        const int d1 = 10 + 20 * i, d2 = 20 + 20 * i;
        w(0x06 + i, static_cast<std::uint16_t>(((d2 & 0xFF) << 8) | (d1 & 0xFF)));
    }
    for (int i = 0; i < 5; ++i) { // L1-L20, four 4-bit steps a word
        std::uint16_t v = 0;
        // The steps cycle through 1 to 15; the first word holds 1, 2, 3 and 4 as 4321.
        for (int k = 0; k < 4; ++k)
            v |= static_cast<std::uint16_t>(((i * 4 + k) % 15 + 1) << (4 * k));
        w(0x10 + i, v);
    }
    for (int i = 0; i <= 20; ++i) { // T0-T20
        // A straight line with a bend of bend*i*(20-i) added. The bend is zero at both ends and
        // largest at i = 10 (300 for bend 3). T20 is F000 and the largest value stays below 10000,
        // so the mask changes nothing.
        const int t = i * 0x0C00 + bend * i * (20 - i);
        w(0x15 + i, static_cast<std::uint16_t>(t & 0xFFFF));
    }
}

// Both ends are included; each word lands between 3C00 and 43FF.
void fillCalibration(NvMemory& nv, int from, int to, Filler& f) {
    for (int w = from; w <= to; ++w)
        nv[w] = static_cast<std::uint16_t>(0x3C00 + (f.next() % 0x0800));
}

} // namespace

// Families 2 and 6 use the weight layout, 3 and 7 the counter layout, and every other code the DPM
// layout.
Layout layoutFor(int family) {
    switch (family) {
    case 2:
    case 6:
        return Layout::Weight;
    case 3:
    case 7:
        return Layout::Counter;
    default:
        return Layout::Dpm;
    }
}

const std::vector<WorkingCopy>& workingCopies(Layout layout) {
    // Each table is built once, on first use, and the returned references stay valid for the rest
    // of the run.
    static const std::vector<WorkingCopy> dpm = dpmCopies();
    static const std::vector<WorkingCopy> weight = weightCopies();
    static const std::vector<WorkingCopy> counter = counterCopies();
    switch (layout) {
    case Layout::Weight:
        return weight;
    case Layout::Counter:
        return counter;
    default:
        return dpm;
    }
}

std::uint8_t nvByte(const NvMemory& nv, NvByte b) {
    const std::uint16_t w = nv[b.word];
    return static_cast<std::uint8_t>(b.high ? (w >> 8) : (w & 0xFF));
}

// Only the chosen half changes; the other half of the word is kept.
void setNvByte(NvMemory& nv, NvByte b, std::uint8_t value) {
    std::uint16_t& w = nv[b.word];
    w = b.high ? static_cast<std::uint16_t>((w & 0x00FF) | (value << 8))
               : static_cast<std::uint16_t>((w & 0xFF00) | value);
}

// The baud code goes in the top three bits and the address in the low five; for example, 9600 baud
// at address 3 gives A3.
std::uint8_t serialByte(int baud, int address) {
    return static_cast<std::uint8_t>((baudCode(baud) << 5) | (address & 31));
}

KeyPlaces keyPlaces(Layout layout) {
    switch (layout) {
    case Layout::Counter:
        // In each layout, the fifth value is the RAM copy of the second stored byte, the seventh
        // of the first, and the eighth of the third, as the working-copy tables show.
        return {hi(0x1E), hi(0x1F), hi(0x1F), lo(0x1C), 0x34, 0x30, 0x32, 0x34};
    case Layout::Weight:
        return {hi(0x12), hi(0x15), hi(0x13), lo(0x10), 0x6B, 0x30, 0x32, 0x34};
    default:
        return {hi(0x12), hi(0x15), hi(0x13), lo(0x10), 0xDE, 0x30, 0x32, 0x34};
    }
}

NvMemory initialNv(const MeterConfig& cfg) {
    NvMemory nv;
    nv.fill(0xFFFF); // unprogrammed cells read as FFFF
    const Layout layout = layoutFor(cfg.family);
    // The filler depends on the seed and the family, so equal configs give equal memories and
    // families differ.
    Filler f{cfg.seed * 2654435761u + static_cast<std::uint32_t>(cfg.family)};
    // Only the low hex digit of the display mode is kept.
    const int mode = cfg.displayMode & 0x0F;

    if (layout == Layout::Counter) {
        set24(nv, lo(0x01), 0x000000); // LOWIN1
        set24(nv, hi(0x02), 0x000000); // LOWRD1
        set24(nv, lo(0x04), 0x002710); // HI_IN1
        set24(nv, hi(0x05), 0x002710); // HI_RD1
        set24(nv, lo(0x07), 0x000000); // LOWIN2
        set24(nv, hi(0x08), 0x000000); // LOWRD2
        set24(nv, lo(0x0A), 0x0003E8); // HI_IN2
        set24(nv, hi(0x0B), 0x0003E8); // HI_RD2
        set24(nv, lo(0x0D), 0x001388); // SETPT1
        set24(nv, hi(0x0E), 0x002710); // SETPT2
        set24(nv, lo(0x10), 0x010000); // SCALE1
        set24(nv, hi(0x11), 0x000000); // OFFST1
        set24(nv, lo(0x13), 0x010000); // SCALE2
        set24(nv, hi(0x14), 0x000000); // OFFST2
        set24(nv, lo(0x16), 0x000032); // DEVTN1
        set24(nv, hi(0x17), 0x000064); // DEVTN2
        set24(nv, lo(0x19), 0x000000); // ANLOW
        set24(nv, hi(0x1A), 0x002710); // ANHIGH
        nv[0x1B] = 0x0011;             // ALCNF2, ALCNF1
        nv[0x1C] =
            static_cast<std::uint16_t>(0x0400 | (cfg.vfCurve ? 0x90 : 0x21)); // SETUP, INPTYPE
        nv[0x1D] = 0x0802;                                                    // OPTIONS, FILTER
        // The serial byte goes in the high half; RAM 32 later copies it and address() reads its
        // low five bits.
        nv[0x1E] = static_cast<std::uint16_t>((serialByte(cfg.baud, cfg.address) << 8) | 0x02);
        // The display mode becomes the high digit of the high byte, which RAM 34 copies and
        // displayMode() reads.
        nv[0x1F] = static_cast<std::uint16_t>(((mode << 4 | 0x02) << 8) | 0x00); // CONFIG, SERCNF3
        nv[0x20] = 0x0000; // LOCKOUT2, LOCKOUT1
        nv[0x21] = 0x03E8; // GATETIM
        nv[0x22] = 0x07D0; // TIMEOUT
        nv[0x23] = 0x0100; // SOURCE, BATCH
        nv[0x24] = 0x0100; // SCALEMUL, ANASET
        nv[0x25] = 0x0001; // PULSES
        nv[0x26] = 0x0000; // SPARE, SLOPE
        nv[0x27] = 0x0001; // SECRET, RESOLUTN
        // A negative `decimals` is stored as 0, the same default the reading format uses for
        // counters.
        nv[0x28] = static_cast<std::uint16_t>(
            0x3000 | (cfg.decimals < 0 ? 0 : cfg.decimals)); // RECOGCHR, SYSDP
        nv[0x29] = 0x0000;
        nv[0x2A] = static_cast<std::uint16_t>(0x3000); // OLDVERSN, SPARE
        nv[0x2B] = 0x7F42;                             // CALIB
        for (int w = 0x2C; w <= 0x31; ++w)
            nv[w] = 0x0000;                 // totals
        fillCalibration(nv, 0xBC, 0xBF, f); // analog-output calibration
        // The VF twin curve is written only on counters that have one; without it, D6-FF keep
        // FFFF.
        if (cfg.vfCurve) fillCurve(nv, 0xD6, 5);
    } else {
        set24(nv, lo(0x01), 0x001388);           // SETPT1
        set24(nv, hi(0x02), 0x002710);           // SETPT2
        set24(nv, lo(0x04), 0x010000);           // RSCALE
        set24(nv, hi(0x05), 0x000000);           // ROFFSET
        set24(nv, lo(0x07), 0x000000);           // LOWIN
        set24(nv, hi(0x08), 0x000000);           // LOWRD
        set24(nv, lo(0x0A), 0x00C350);           // HI_IN
        set24(nv, hi(0x0B), 0x00C350);           // HI_RD
        set24(nv, lo(0x0D), 0x000000);           // ANLOW
        set24(nv, hi(0x0E), 0x0186A0);           // ANHIGH
        nv[0x0F] = 0x0011;                       // ALCNF2, ALCNF1
        int inptype = 0x72;                      // board class 1: upper digit 6-A
        // Board class 2 has the same value on DPM and weight meters; class 3 changes only DPMs, so
        // a weight meter of class 3 keeps the class-1 value.
        if (cfg.boardClass == 2) inptype = 0xC4; // above A
        if (cfg.boardClass == 3 && layout == Layout::Dpm) inptype = 0x31; // below 6
        nv[0x10] = static_cast<std::uint16_t>(0x0500 | inptype);          // SETUP, INPTYPE
        nv[0x11] = 0x0804;                                                // OPTIONS, FILTER
        nv[0x12] = static_cast<std::uint16_t>((serialByte(cfg.baud, cfg.address) << 8) | 0x02);
        nv[0x13] = static_cast<std::uint16_t>((mode << 4) << 8); // LOCKOUT2, LOCKOUT1
        // A negative `decimals` gives 1, as the reading format does; the mask keeps the stored
        // value within 0-7.
        const int dp = cfg.decimals < 0 ? 1 : cfg.decimals;
        nv[0x14] = static_cast<std::uint16_t>(0x0000 | (dp & 0x07)); // ANSET, SYSDP
        nv[0x15] = 0x2400;                                           // CONFIG, S/C TYPE
        set24(nv, lo(0x17), 0x000064);                               // DEVIAT1 / SP1DIFF
        set24(nv, hi(0x18), 0x0000C8);                               // DEVIAT2 / SP2DIFF
        nv[0x19] = 0x7A31;                                           // CALREF2, CALREF1
        // The filler covers 1A-32 first; the spares that follow overwrite some of those words with
        // zero, so this order matters.
        fillCalibration(nv, 0x1A, 0x32, f);
        for (int w : {0x1B, 0x24, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E})
            nv[w] = 0x0000; // spares
        if (layout == Layout::Weight) {
            nv[0x1B] = 0x0200;  // SERCNF3, COUNT1
            // Only the high half is cleared; the low half keeps its calibration filler.
            nv[0x1C] &= 0x00FF; // TARE1 = 0
            nv[0x1D] = 0x0000;  // TARE3, TARE2
        }
        nv[0x33] = 0x0A05; // FIRSTM, FIRSTB
        nv[0x34] = 0x00FF; // SECRET, OLVALUE
        for (int w = 0x35; w <= 0x3B; ++w)
            nv[w] = 0x0000;
        fillCalibration(nv, 0x3C, 0x3F, f);
    }

    // Every layout gets the main curve at 40-69, after its own setup.
    fillCurve(nv, 0x40, 3);
    nv[0x6A] = 0x2423; // RSTOP '$', RSTART '#'
    nv[0x6B] = 0x0703; // RSHOW 7, RSKIP 3
    // TSTOP goes in the high half and TSTART in the low half.
    nv[0x6C] = static_cast<std::uint16_t>((cfg.tstop << 8) | cfg.tstart);
    const int version = cfg.version >= 0 ? cfg.version : (layout == Layout::Counter ? 0x50 : 0x40);
    int mtype = cfg.family & 0xFF;
    // Bit 5 follows customEndChars, whatever the family code has in that bit.
    mtype = cfg.customEndChars ? (mtype | 0x20) : (mtype & ~0x20);
    // version() later reads the version back from the high half of this word.
    nv[0x6D] = static_cast<std::uint16_t>(((version & 0xFF) << 8) | (mtype & 0xFF));
    return nv;
}

RamMemory initialRam(const MeterConfig& cfg, const NvMemory& nv) {
    RamMemory ram;
    // A different seed formula from the stored filler, so RAM filler does not repeat the stored
    // words.
    Filler f{cfg.seed * 40503u + 77u + static_cast<std::uint32_t>(cfg.family)};
    for (auto& b : ram)
        b = static_cast<std::uint8_t>(f.next());
    const Layout layout = layoutFor(cfg.family);
    // Flags and counters at rest.
    for (int a = 0x20; a <= 0x2A; ++a)
        ram[a] = 0x00;
    ram[0x20] = 0x01; // MODEFLG
    ram[0x22] = 0x40; // MSRFLG
    ram[0x24] = 0x80; // INTFLG
    if (layout == Layout::Counter) {
        ram[0x10] = 0x00;
        ram[0x12] = 0x01; // METHOD
        for (int a = 0x80; a <= 0x94; ++a)
            ram[a] = 0x00; // counter registers
        ram[0x7F] = 0x00;  // MODENO
    } else {
        ram[0x42] = 0x10; // NUMRDGS
        ram[0x62] = 0xA5; // NVCODE
    }
    // The working copies are written last, so they replace the filler in their places.
    for (const auto& c : workingCopies(layout))
        ram[c.ram] = nvByte(nv, c.nv);
    // The fitted option bits go only into the RAM copy, so that byte can differ from its stored
    // original.
    ram[keyPlaces(layout).ramOptions] |= kFittedOptionBits;
    return ram;
}

} // namespace sim
