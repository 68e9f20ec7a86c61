#include "platform/Json.h"

#include <cstdio>

namespace platform {

std::string jsonString(const std::string& bytes, bool utf8) {
    std::string out = "\"";
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == 0x7F || (c > 0x7F && !utf8)) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", c); // Latin-1: the byte is the code point
            out += buf;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

} // namespace platform
