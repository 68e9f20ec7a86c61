#pragma once

// Bit fields of one byte of the setup image. A position is the character
// position (from 1) of the byte's first hex digit.

#include <cstdint>
#include <string>

namespace session {
struct MemoryState;
} // namespace session

namespace memory {

// Bits low..high of the byte at `position`, shifted down to bit 0. Characters
// beyond the end of the image read as nothing, and no characters as 0.
std::int16_t GetBits(const std::string& image, int high, int low, int position);
std::int16_t GetBits(const session::MemoryState& memory, int high, int low, int position);

// Replaces bits low..high of the byte at `position` by `value`, written back
// as two upper-case hex digits. The image never changes length: a byte that
// lies (partly) beyond its end is written only as far as the image reaches.
void SetBits(std::string& image, int high, int low, int position, int value);
void SetBits(session::MemoryState& memory, int high, int low, int position, int value);

} // namespace memory
