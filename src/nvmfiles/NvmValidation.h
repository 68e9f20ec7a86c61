#pragma once

// What the memory-file features accept before anything is sent: a memory
// image (.NVM) is exactly its five blocks, each all hexadecimal digits and
// of its full length; a custom curve (.PRM) is its two items of the curve's
// length; a TEDS test file (.TF1) has a first item of hex digits the TEDS
// command can carry. Plain text in, what is wrong out: nothing here reads a
// file or talks to the meter, so any bytes at all can be checked.

#include "nvmfiles/ItemReader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nvmfiles {

// One block of a memory image: how it is read, how it is written back, and
// how many hex digits a whole answer holds. The write of a block starts
// `dropped` characters into it (block 2 leaves out locations 3F to 3B).
struct NvmBlockLayout {
    const char* readCmd;  // after "*1"
    const char* writeCmd; // after "*1"; the block's digits follow directly
    std::size_t length;
    std::size_t dropped;
};
extern const std::array<NvmBlockLayout, 5> kNvmBlocks;

inline constexpr std::size_t kCustomCurveLength = 84;
// The TEDS command "TWA0" announces a count of W = 32 locations ending at
// A0, each a word of four hex digits like the rest of the memory commands:
// 128 digits is all it carries, and digits past them would reach the meter
// as data the count does not cover. A test file may hold fewer words.
inline constexpr std::size_t kTedsMaxDigits = 32 * 4;

// The hex digits an item must hold, from `least` to `most`, and what the
// operator is told it must be ("a block needs 128 hexadecimal digits").
struct DigitsRule {
    std::size_t least;
    std::size_t most;
    std::string should;
};

// What a kind of file must hold, and how the messages speak of it.
struct FileKind {
    const char* name;                  // "NVM": "Cannot find NVM file", "NVM file backup.NVM ..."
    const char* item;                  // one item: "block"
    const char* whole;                 // what the items make up: "an image"
    std::size_t needed;                // the items used
    bool restIgnored;                  // items after those used are no concern
    bool emptyNotFound;                // a file holding no item is told as not found
    DigitsRule (*rule)(std::size_t i); // what item i (of those used) must hold
};
extern const FileKind kNvmFile;
extern const FileKind kCurveFile;
extern const FileKind kTedsFile;

// Why the items read from a file of some kind cannot be used.
struct ItemsFault {
    // The file holds no item and its kind tells that as a file not found.
    bool asNotFound = false;
    // Otherwise what follows the file's name in the message: " holds 4
    // blocks; an image needs 5." or ": line 2 holds 127 characters; a
    // block needs 128 hexadecimal digits."
    std::string text;
};

// The items of a file of `kind`, checked in the order the operator is told
// of them: enough items, nothing but blank lines after them (unless the
// kind ignores the rest), then each item used whole. Nothing when they can
// be sent.
std::optional<ItemsFault> itemsFault(const std::vector<Item>& items, const FileKind& kind);

// Why `text` is not a block of `length` hex digits, said of it ("is
// empty", "holds 100 characters"); "" when it is.
std::string blockFault(const std::string& text, std::size_t length);

} // namespace nvmfiles
