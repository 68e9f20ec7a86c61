// The help-file reader: for any index and text file, a topic's text is
// exactly the characters its record points at, or none when the record or
// the text lies outside its file; the lines shown hold no "$" and no line
// break, and are the text without them.

#include "FuzzCheck.h"
#include "app/jumpers/HelpText.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const std::string& folder() {
    static const std::string f = [] {
        const auto p = std::filesystem::temp_directory_path() /
                       ("meter-fuzz-help-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        return p.string();
    }();
    return f;
}

void write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder() + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int topic = 100 + data[0] % 100; // the pair Help01
    // The index first (length in data[1]), the text file after it.
    const std::size_t indexSize = std::min<std::size_t>(data[1], size - 2);
    const std::string index(reinterpret_cast<const char*>(data + 2), indexSize);
    const std::string text(reinterpret_cast<const char*>(data + 2 + indexSize),
                           size - 2 - indexSize);
    write(app::fileName(topic, ".R10"), index);
    write(app::fileName(topic, ".S10"), text);

    const auto got = app::readTopic(folder(), topic);
    const int record = topic % 100;
    std::optional<std::string> expected;
    if (record >= 1 && index.size() >= std::size_t(record) * 6) {
        const std::string r = index.substr(std::size_t(record - 1) * 6, 6);
        std::uint32_t bits = 0;
        for (int i = 3; i >= 0; --i)
            bits = (bits << 8) | static_cast<unsigned char>(r[i]);
        const float position = std::bit_cast<float>(bits);
        const int length = static_cast<std::int16_t>(static_cast<unsigned char>(r[4]) |
                                                     (static_cast<unsigned char>(r[5]) << 8));
        if (std::isfinite(position) && position >= 0.5f && position <= 2.0e9f && length >= 0) {
            const double start = std::nearbyint(double(position)) - 1;
            if (start >= 0 && start + length <= double(text.size()))
                expected = text.substr(std::size_t(start), std::size_t(length));
        }
    }
    FUZZ_CHECK(got == expected);

    std::string joined;
    for (const auto& l : app::shownLines(text)) {
        FUZZ_CHECK(l.find_first_of("$\r\n") == std::string::npos);
        joined += l;
    }
    std::string plain;
    for (char c : text)
        if (c != '$' && c != '\r' && c != '\n') plain += c;
    FUZZ_CHECK(joined == plain);
    return 0;
}
