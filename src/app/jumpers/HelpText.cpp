/*
 * Reads one help topic out of a text file and its index of six-byte records, and splits that text
 * into the lines it shows as. readTopic takes the file pair and the record from the topic number
 * through fileName, reads the record through readAt and decodes its float position and 16-bit
 * length. It then reads that span of the text file. encodeRecord writes a record in the same
 * layout that readTopic decodes.
 */
#include "app/jumpers/HelpText.h"

#include "link/Protocol.h"

#include <bit>
#include <cmath>
#include <fstream>

namespace app {

using meterlink::roundHalfEven;

namespace {

std::optional<std::string> readAt(const std::string& path, std::int64_t offset,
                                  std::int64_t count) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::int64_t size = static_cast<std::int64_t>(in.tellg());
    // A span that reaches past the end, or any negative offset or count, gives none rather than a
    // short read.
    if (offset < 0 || count < 0 || offset + count > size) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(count), '\0');
    in.seekg(offset);
    if (count > 0 && !in.read(bytes.data(), count)) return std::nullopt;
    return bytes;
}

std::uint32_t le32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

} // namespace

std::string fileName(int topic, const std::string& extension) {
    const std::string hundreds = std::to_string(topic / 100);
    // Topic 1376 gives hundreds "13", kept whole; topic 12345 gives "123", of which "23" is kept.
    return "Help" + hundreds.substr(hundreds.size() >= 2 ? hundreds.size() - 2 : 0) + extension;
}

std::string encodeRecord(const IndexRecord& r) {
    const auto p = std::bit_cast<std::uint32_t>(r.position);
    const auto n = static_cast<std::uint16_t>(r.length);
    std::string b(6, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>((p >> (8 * i)) & 0xFF);
    b[4] = static_cast<char>(n & 0xFF);
    b[5] = static_cast<char>(n >> 8);
    return b;
}

std::optional<std::string> readTopic(const std::string& folder, int topic) {
    const std::string prefix = folder.empty() ? "" : folder + "/";
    const int record = topic % 100;
    // Topic 1300 gives record 0, which names no record.
    if (record < 1) return std::nullopt;
    const auto bytes = readAt(prefix + fileName(topic, ".R10"), std::int64_t(record - 1) * 6, 6);
    if (!bytes) return std::nullopt;

    const float position = std::bit_cast<float>(le32(*bytes, 0));
    const auto length = static_cast<std::int16_t>(static_cast<unsigned char>((*bytes)[4]) |
                                                  (static_cast<unsigned char>((*bytes)[5]) << 8));
    // Refuses positions that are not finite or would round below 1, before they are rounded to
    // long.
    if (!std::isfinite(position) || position < 0.5f || position > 2.0e9f || length < 0)
        return std::nullopt;
    const long start = roundHalfEven(position);
    // Position 1 is the file's first byte, so the read starts one byte earlier.
    return readAt(prefix + fileName(topic, ".S10"), start - 1, length);
}

std::vector<std::string> shownLines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '$') continue;
        if (c == '\r' || c == '\n') {
            // A CR LF pair counts as one break.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.emplace_back();
            continue;
        }
        lines.back() += c;
    }
    // A text that ends with its own line break adds no empty line after it.
    if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
    return lines;
}

} // namespace app
