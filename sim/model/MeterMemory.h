#pragma once

// The meter's two memories as the family lays them out: 256 words of
// non-volatile memory and 256 bytes of RAM, with the RAM's working copies of
// the stored setup.

#include "MeterConfig.h"

#include <array>
#include <cstdint>
#include <vector>

namespace sim {

using NvMemory = std::array<std::uint16_t, 256>;
using RamMemory = std::array<std::uint8_t, 256>;

enum class Layout { Dpm, Weight, Counter };
Layout layoutFor(int family);

// A byte of the non-volatile memory: word location and half.
struct NvByte {
    std::uint8_t word;
    bool high;
};

// One RAM location that holds the working copy of a stored byte.
struct WorkingCopy {
    std::uint8_t ram;
    NvByte nv;
    bool appliedOnWrite; // false: taken over only at a meter reset (serial settings)
};

// The working copies of a layout.
const std::vector<WorkingCopy>& workingCopies(Layout layout);

std::uint8_t nvByte(const NvMemory& nv, NvByte b);
void setNvByte(NvMemory& nv, NvByte b, std::uint8_t value);

// Fresh memories for a meter: believable stored setup, calibration and curve
// values, and RAM with the working copies filled in.
NvMemory initialNv(const MeterConfig& cfg);
RamMemory initialRam(const MeterConfig& cfg, const NvMemory& nv);

// The serial-settings byte: baud code in bits 5-7, address in bits 0-4.
std::uint8_t serialByte(int baud, int address);

// Bits of the option byte that the meter sets itself (fitted boards); the
// working copy in RAM 30 carries them on top of the stored byte.
constexpr std::uint8_t kFittedOptionBits = 0x01;

// Where the layout keeps the bytes the meter itself acts on.
struct KeyPlaces {
    NvByte serial;   // SERCNF2: address and baud code
    NvByte config;   // CONFIG
    NvByte lockout2; // holds the remote display mode in its upper digit (DPM, weight)
    NvByte inptype;
    std::uint8_t ramConfig;  // RAM working copy of CONFIG
    std::uint8_t ramOptions; // RAM 30
    std::uint8_t ramSerial;  // RAM 32
    std::uint8_t ramMode;    // RAM 34
};
KeyPlaces keyPlaces(Layout layout);

} // namespace sim
