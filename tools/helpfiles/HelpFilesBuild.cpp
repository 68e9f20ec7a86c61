// Makes a help text file and its index from a readable source.
//
//   helpfiles_build <source> <text file> <index file>
//
// The source holds topics, each starting with a line "== <record>" (1-99);
// the lines after it, up to the next topic, are its text. Lines starting
// with "#" before the first topic are comments. Trailing blank lines of a
// topic are dropped. In the text file the lines end in carriage return and
// line feed; the index has one 6-byte record for every record number up to
// the highest used: where the text starts (a little-endian float, counted
// from 1) and its length (a little-endian 16-bit integer). Records without
// a topic point at position 1 with length 0.

#include "app/jumpers/HelpText.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace {

int fail(const std::string& why) {
    std::cerr << "helpfiles_build: " << why << "\n";
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) return fail("usage: helpfiles_build <source> <text file> <index file>");
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) return fail(std::string("cannot read ") + argv[1]);

    std::map<int, std::string> topics;
    int current = 0;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("==", 0) == 0) {
            current = std::atoi(line.c_str() + 2);
            if (current < 1 || current > 99)
                return fail("line " + std::to_string(lineNo) + ": record must be 1 to 99");
            if (topics.count(current))
                return fail("line " + std::to_string(lineNo) + ": record given twice");
            topics[current];
            continue;
        }
        if (current == 0) continue; // comments before the first topic
        topics[current] += line + "\r\n";
    }

    std::string text, index;
    const int last = topics.empty() ? 0 : topics.rbegin()->first;
    for (int r = 1; r <= last; ++r) {
        auto it = topics.find(r);
        std::string body = it == topics.end() ? "" : it->second;
        while (body.size() >= 4 && body.compare(body.size() - 4, 4, "\r\n\r\n") == 0)
            body.erase(body.size() - 2);
        if (body.size() > 32767) return fail("topic " + std::to_string(r) + " is too long");
        // A float holds every whole position exactly up to 2^24.
        if (text.size() + 1 > (1u << 24)) return fail("text file too large");
        const float position = body.empty() ? 1.0f : static_cast<float>(text.size() + 1);
        index += app::encodeRecord({position, static_cast<std::int16_t>(body.size())});
        text += body;
    }

    std::ofstream t(argv[2], std::ios::binary | std::ios::trunc);
    std::ofstream x(argv[3], std::ios::binary | std::ios::trunc);
    t << text;
    x << index;
    if (!t || !x) return fail("cannot write the help files");
    return 0;
}
