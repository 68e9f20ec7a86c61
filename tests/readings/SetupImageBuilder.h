#pragma once

// A setup image of 128 hex digits with chosen bytes, for the readings tests.

#include <cstdio>
#include <string>

inline std::string setupImageWith(std::initializer_list<std::pair<int, int>> bytes) {
    std::string image(128, '0');
    for (const auto& [position, value] : bytes) {
        char b[3];
        std::snprintf(b, sizeof b, "%02X", value & 0xFF);
        image.replace(static_cast<size_t>(position - 1), 2, b);
    }
    return image;
}
