#pragma once

// Reading the items of the text files the memory-file features use (.NVM,
// .PRM, .TF1): an item ends at a comma or at the end of its line, blanks
// around it are ignored, and an item in double quotes is taken without them
// and may hold commas. A line with nothing on it holds no item.

#include <string>
#include <vector>

namespace nvmfiles {

struct Item {
    std::string text;
    int line; // 1-based line of the file the item stands on
};

// Line ends may be CR LF, LF or a lone CR.
std::vector<Item> readItems(const std::string& fileText);

} // namespace nvmfiles
