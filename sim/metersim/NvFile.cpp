/*
 * Keeps a meter's non-volatile memory as text: four-digit hex words between whitespace, with '#'
 * starting a comment to the end of the line. readNvFile tells a missing file, which is not an
 * error, from an unusable or a loaded one. writeNvFile writes formatNvText's output to PATH.tmp
 * and renames it over PATH.
 */
#include "NvFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace sim {

// words changes only when the whole text checks out. "00FF" passes, while "FF" and "+0FF" fail; a
// token starting with '#' skips the rest of its line.
bool parseNvText(std::istream& in, NvMemory& words, std::string& why) {
    NvMemory read{};
    std::string token;
    size_t n = 0;
    while (in >> token) {
        if (token[0] == '#') {
            std::getline(in, token);
            continue;
        }
        char* end = nullptr;
        const unsigned long v = std::strtoul(token.c_str(), &end, 16);
        if (token.size() != 4 || *end != '\0' || token[0] == '-' || token[0] == '+') {
            why = "\"" + token + "\" is not a word of four hex digits";
            return false;
        }
        if (n >= read.size()) {
            why = "more than 256 words";
            return false;
        }
        read[n++] = static_cast<std::uint16_t>(v);
    }
    if (n != read.size()) {
        why = "it holds " + std::to_string(n) + " words, not 256";
        return false;
    }
    words = read;
    return true;
}

// A newline after every 16th word, so index 15 ends the first line; parseNvText reads the result
// back.
std::string formatNvText(const NvMemory& words) {
    std::string text = "# metersim non-volatile memory: words 00-FF, 16 a line\n";
    char buf[8];
    for (size_t i = 0; i < words.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%04X", words[i]);
        text += buf;
        text += (i % 16 == 15) ? '\n' : ' ';
    }
    return text;
}

NvFileRead readNvFile(const std::string& path, NvMemory& words, std::string& why) {
    std::error_code ec;
    // A path whose existence cannot be checked also counts as missing.
    if (!std::filesystem::exists(path, ec)) return NvFileRead::Missing;
    if (!std::filesystem::is_regular_file(path, ec)) {
        why = "it is not a regular file";
        return NvFileRead::Unusable;
    }
    std::ifstream in(path);
    if (!in) {
        why = std::strerror(errno);
        return NvFileRead::Unusable;
    }
    return parseNvText(in, words, why) ? NvFileRead::Loaded : NvFileRead::Unusable;
}

bool writeNvFile(const std::string& path, const NvMemory& words, std::string& why) {
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << formatNvText(words);
        out.flush();
        if (!out) {
            why = "cannot write " + tmp;
            return false;
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        why = "cannot replace " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace sim
