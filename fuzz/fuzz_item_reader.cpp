// The item reader of the memory files: items never hold a line end, stand
// on lines that exist, in order; and items written plainly (commas between
// them, any line ends) read back exactly.

#include "FuzzCheck.h"
#include "nvmfiles/ItemReader.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto items = nvmfiles::readItems(text);
    int lines = 1;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            ++lines;
    int last = 1;
    for (const auto& item : items) {
        FUZZ_CHECK(item.text.find_first_of("\r\n") == std::string::npos);
        FUZZ_CHECK(item.line >= last && item.line <= lines);
        last = item.line;
    }

    // The same bytes as plain items: blanks, commas, quotes and line ends
    // become separators; each run of other bytes is one item.
    std::vector<std::string> written;
    std::string file, current;
    static const char* const ends[] = {"\r\n", "\n", "\r"};
    int line = 1;
    std::vector<int> lineOf;
    auto endItem = [&] {
        if (current.empty()) return;
        file += (file.empty() || file.back() == '\n' || file.back() == '\r') ? "" : ",";
        file += "  " + current + " ";
        written.push_back(current);
        lineOf.push_back(line);
        current.clear();
    };
    for (std::size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\n' || c == '\r') {
            endItem();
            // A lone CR just written and an LF now would make one CR LF.
            const bool afterCr = !file.empty() && file.back() == '\r';
            file += afterCr ? "\r\n" : ends[data[i] % 3];
            ++line;
        } else if (c == ',' || c == ' ' || c == '\t' || c == '"') {
            endItem();
        } else {
            current += c;
        }
    }
    endItem();
    const auto back = nvmfiles::readItems(file);
    FUZZ_CHECK(back.size() == written.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        FUZZ_CHECK(back[i].text == written[i]);
        FUZZ_CHECK(back[i].line == lineOf[i]);
    }
    return 0;
}
