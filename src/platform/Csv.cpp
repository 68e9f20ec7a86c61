/*
 * Quotes a field only when needsQuotes finds a comma, quote, control byte, DEL or a blank at
 * either end, doubling its quotes, and joins fields into rows ending in carriage return and line
 * feed.
 */
#include "platform/Csv.h"

namespace platform {

namespace {

bool needsQuotes(std::string_view field) {
    // An empty field is written as nothing, unquoted.
    if (field.empty()) return false;
    if (field.front() == ' ' || field.back() == ' ') return true;
    for (const char c : field) {
        const auto b = static_cast<unsigned char>(c);
        if (c == ',' || c == '"' || b < 0x20 || b == 0x7F) return true;
    }
    return false;
}

} // namespace

std::string csvField(std::string_view field) {
    if (!needsQuotes(field)) return std::string(field);
    std::string out;
    out.reserve(field.size() + 2);
    out += '"';
    for (const char c : field) {
        // Example: a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string csvRow(std::initializer_list<std::string_view> fields) {
    std::string out;
    bool first = true;
    for (const std::string_view f : fields) {
        if (!first) out += ',';
        first = false;
        out += csvField(f);
    }
    out += "\r\n";
    return out;
}

} // namespace platform
