/*
 * Splits a file's text into lines and each line into items, all appended to one vector in file
 * order with their 1-based line numbers. readItems finds the line ends, treating CR LF as one end,
 * and passes each line to readLine.
 */
#include "nvmfiles/ItemReader.h"

namespace nvmfiles {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

void readLine(const std::string& line, int lineNo, std::vector<Item>& out) {
    size_t at = 0;
    auto skipBlanks = [&] {
        while (at < line.size() && isBlank(line[at]))
            ++at;
    };
    skipBlanks();
    // A line holding only blanks yields no item, but a line holding just "," yields two empty
    // items.
    if (at == line.size()) return; // nothing on this line

    for (;;) {
        skipBlanks();
        std::string text;
        if (at < line.size() && line[at] == '"') {
            const size_t close = line.find('"', at + 1);
            // A quote that is never closed takes the rest of the line as the item.
            const size_t end = close == std::string::npos ? line.size() : close;
            text = line.substr(at + 1, end - at - 1);
            // Whatever follows the closing quote up to the next comma is not
            // part of the item.
            at = line.find(',', end);
            if (at == std::string::npos) at = line.size();
        } else {
            size_t end = line.find(',', at);
            if (end == std::string::npos) end = line.size();
            size_t last = end;
            while (last > at && isBlank(line[last - 1]))
                --last;
            text = line.substr(at, last - at);
            at = end;
        }
        out.push_back({std::move(text), lineNo});
        if (at >= line.size()) return;
        // A trailing comma, as in "a,", yields "a" and then an empty item.
        ++at; // past the comma: another item follows, if only an empty one
    }
}

} // namespace

std::vector<Item> readItems(const std::string& fileText) {
    std::vector<Item> items;
    int lineNo = 1;
    size_t start = 0;
    // A final line end does not start an empty last line, and an empty file yields no items.
    while (start < fileText.size()) {
        size_t end = fileText.find_first_of("\r\n", start);
        if (end == std::string::npos) end = fileText.size();
        readLine(fileText.substr(start, end - start), lineNo, items);
        if (end < fileText.size() && fileText[end] == '\r' && end + 1 < fileText.size() &&
            fileText[end + 1] == '\n')
            ++end;
        start = end + 1;
        ++lineNo;
    }
    return items;
}

} // namespace nvmfiles
