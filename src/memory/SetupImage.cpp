/*
 * Reads and writes bit fields inside the setup image, a string of hex digit pairs. Each call finds
 * the byte by its 1-based character position, decodes its two digits and masks the field built by
 * fieldMask; SetBits writes the result back in place.
 */
#include "memory/SetupImage.h"

#include "link/Protocol.h"
#include "session/MemoryState.h"

namespace memory {

using meterlink::hex2;
using meterlink::hexValue;
using session::MemoryState;

namespace {

std::string byteText(const std::string& image, int position) {
    if (position < 1 || static_cast<size_t>(position) > image.size()) return {};
    return image.substr(static_cast<size_t>(position - 1), 2);
}

// Bits outside 0..7 are left out, so high 5, low 3 gives 0x38, and a negative low starts the field
// at bit 0.
int fieldMask(int high, int low) {
    int mask = 0;
    for (int i = low; i <= high; ++i)
        if (i >= 0 && i <= 7) mask |= 1 << i;
    return mask;
}

} // namespace

std::int16_t GetBits(const std::string& image, int high, int low, int position) {
    // Example: byte "B8" with bits 5..3 gives 0xB8 & 0x38 = 0x38, shifted down to 7.
    const int byte = static_cast<int>(hexValue(byteText(image, position)) & 0xFF);
    const int shift = low > 0 ? low : 0;
    return static_cast<std::int16_t>((byte & fieldMask(high, low)) >> shift);
}

std::int16_t GetBits(const MemoryState& memory, int high, int low, int position) {
    return GetBits(memory.SetupImage, high, low, position);
}

void SetBits(std::string& image, int high, int low, int position, int value) {
    const int shift = low > 0 ? low : 0;
    const int keep = 0xFF & ~fieldMask(high, low);
    const int byte = static_cast<int>(hexValue(byteText(image, position)) & 0xFF);
    // Value bits beyond the field are cut off. Example: 2 into bits 5..3 of "B8" gives 0x10 | 0x80
    // = 0x90, written as "90".
    const int updated = (((value << shift) & ~keep) | (byte & keep)) & 0xFF;
    const std::string digits = hex2(static_cast<unsigned>(updated));
    for (size_t i = 0; i < 2; ++i) {
        const long at = long(position) - 1 + long(i);
        if (at >= 0 && static_cast<size_t>(at) < image.size()) image[size_t(at)] = digits[i];
    }
}

void SetBits(MemoryState& memory, int high, int low, int position, int value) {
    SetBits(memory.SetupImage, high, low, position, value);
}

} // namespace memory
