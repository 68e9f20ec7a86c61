#pragma once

// A 16-bit word as four hexadecimal digits, as the meter writes its memory:
// upper case, high digit first.

#include <string>

inline std::string hex4(unsigned v) {
    const char* d = "0123456789ABCDEF";
    return {d[(v >> 12) & 15], d[(v >> 8) & 15], d[(v >> 4) & 15], d[v & 15]};
}
