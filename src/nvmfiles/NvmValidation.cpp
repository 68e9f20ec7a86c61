/*
 * Defines the five block layouts and the three file kinds, each pairing an item count with a
 * per-item DigitsRule function. itemsFault checks the number of items first, then any extra items,
 * then each used item through hexFault, and returns the tail of the operator's message. blockFault
 * applies the same hex check, at one exact length, to a single block.
 */
#include "nvmfiles/NvmValidation.h"

#include "link/Protocol.h"

namespace nvmfiles {

using meterlink::characterText;
using meterlink::isHex;

// Block 2 is read with one command and written with another after its first 20 characters are
// dropped, so 108 digits go out. Block 5 is 132 digits long.
const std::array<NvmBlockLayout, 5> kNvmBlocks{{
    {"XW1F", "WW1F", 128, 0},
    {"XW3F", "WR3A", 128, 20},
    {"XW5F", "WW5F", 128, 0},
    {"XW7F", "WW7F", 128, 0},
    {"XXA0", "WXA0", 132, 0},
}};

namespace {

std::string counted(std::size_t n, const std::string& word) {
    // For example, "no blocks", "1 item" and "4 blocks".
    if (n == 0) return "no " + word + "s";
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// Why `text` is not hex digits of a length from `least` to `most` ("" when
// it is).
std::string hexFault(const std::string& text, std::size_t least, std::size_t most) {
    if (text.empty()) return "is empty";
    // Characters are checked before length, so the first non-hex character is reported even when
    // the length is also wrong.
    for (char c : text)
        if (!isHex(std::string_view(&c, 1))) return "holds " + characterText(c);
    // A 127-digit block against the 128-digit rule gives "holds 127 characters".
    if (text.size() < least || text.size() > most)
        return "holds " + std::to_string(text.size()) + " characters";
    return "";
}

std::string digitsNeeded(const char* anItem, std::size_t length) {
    return std::string(anItem) + " needs " + std::to_string(length) + " hexadecimal digits";
}

DigitsRule nvmBlock(std::size_t i) {
    const std::size_t length = kNvmBlocks[i].length;
    return {length, length, digitsNeeded("a block", length)};
}

DigitsRule curveItem(std::size_t) {
    return {kCustomCurveLength, kCustomCurveLength, digitsNeeded("an item", kCustomCurveLength)};
}

DigitsRule tedsItem(std::size_t) {
    return {1, kTedsMaxDigits,
            "the TEDS test command carries 1 to " + std::to_string(kTedsMaxDigits) +
                " hexadecimal digits"};
}

} // namespace

const FileKind kNvmFile{"NVM", "block", "an image", kNvmBlocks.size(), false, false, nvmBlock};
const FileKind kCurveFile{"Custom Curve", "item", "a curve", 2, false, false, curveItem};
// A TEDS test file is prepared elsewhere: the test sends its first item,
// whatever else the file carries.
const FileKind kTedsFile{"TEDS Test", "item", "the test", 1, true, true, tedsItem};

std::optional<ItemsFault> itemsFault(const std::vector<Item>& items, const FileKind& kind) {
    // Only the TEDS kind sets this. An empty NVM file instead gets " holds no blocks; an image
    // needs 5."
    if (items.empty() && kind.emptyNotFound) return ItemsFault{true, ""};
    if (items.size() < kind.needed)
        return ItemsFault{false, " holds " + counted(items.size(), kind.item) + "; " + kind.whole +
                                     " needs " + std::to_string(kind.needed) + "."};
    if (items.size() > kind.needed && !kind.restIgnored) {
        // More than the file should hold: it may not be the file the
        // operator means, and what stands there would not be sent.
        return ItemsFault{false, ": line " + std::to_string(items[kind.needed].line) +
                                     " holds more than the " + counted(kind.needed, kind.item) +
                                     " of " + kind.whole + "."};
    }
    // Only the first faulty item is reported.
    for (std::size_t i = 0; i < kind.needed; ++i) {
        const DigitsRule rule = kind.rule(i);
        const std::string fault = hexFault(items[i].text, rule.least, rule.most);
        if (!fault.empty())
            return ItemsFault{false, ": line " + std::to_string(items[i].line) + " " + fault +
                                         "; " + rule.should + "."};
    }
    return std::nullopt;
}

std::string blockFault(const std::string& text, std::size_t length) {
    return hexFault(text, length, length);
}

} // namespace nvmfiles
