// The check of a memory image (.NVM) or custom-curve file (.PRM) before
// anything is sent: a file accepted holds exactly the blocks that will be
// sent, each all hex digits and of its full length (and long enough for
// the part a write leaves out); a file refused is told why in one of the
// three ways the messages use. The program's own check of a whole file
// accepts exactly the files these rules accept, and so does its check of a
// TEDS test file.

#include "FuzzCheck.h"
#include "nvmfiles/ItemReader.h"
#include "nvmfiles/NvmValidation.h"

#include <cstdint>
#include <string>

namespace {

bool allHex(const std::string& s) {
    return s.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos;
}

bool startsWith(const std::string& s, const char* start) {
    return s.rfind(start, 0) == 0;
}

void checkFault(const std::string& text, std::size_t length) {
    const std::string fault = nvmfiles::blockFault(text, length);
    if (fault.empty()) {
        FUZZ_CHECK(text.size() == length && allHex(text));
        return;
    }
    FUZZ_CHECK(!(text.size() == length && allHex(text)));
    if (text.empty())
        FUZZ_CHECK(fault == "is empty");
    else if (allHex(text))
        FUZZ_CHECK(fault == "holds " + std::to_string(text.size()) + " characters");
    else
        FUZZ_CHECK(fault.rfind("holds the character", 0) == 0);
}

// The program's verdict on a whole file: refused exactly when `accepted`
// is false, and then with a message that follows the file's name.
void checkVerdict(const std::vector<nvmfiles::Item>& items, const nvmfiles::FileKind& kind,
                  bool accepted) {
    const auto fault = nvmfiles::itemsFault(items, kind);
    FUZZ_CHECK(fault.has_value() != accepted);
    if (!fault || fault->asNotFound) return;
    FUZZ_CHECK(startsWith(fault->text, " holds ") || startsWith(fault->text, ": line "));
    FUZZ_CHECK(fault->text.back() == '.');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    const auto items = nvmfiles::readItems(file);

    // An image: five items, no more, each a whole block.
    bool accepted = items.size() == nvmfiles::kNvmBlocks.size();
    for (std::size_t i = 0; i < items.size() && i < nvmfiles::kNvmBlocks.size(); ++i) {
        const auto& block = nvmfiles::kNvmBlocks[i];
        checkFault(items[i].text, block.length);
        accepted = accepted && nvmfiles::blockFault(items[i].text, block.length).empty();
    }
    checkVerdict(items, nvmfiles::kNvmFile, accepted);
    if (accepted) {
        std::string again;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto& block = nvmfiles::kNvmBlocks[i];
            FUZZ_CHECK(items[i].text.size() == block.length && allHex(items[i].text));
            FUZZ_CHECK(block.dropped < block.length);
            again += items[i].text + "\r\n";
        }
        // Saved the way the program saves an image, it reads back the same.
        const auto back = nvmfiles::readItems(again);
        FUZZ_CHECK(back.size() == items.size());
        for (std::size_t i = 0; i < back.size(); ++i)
            FUZZ_CHECK(back[i].text == items[i].text);
    }

    // A custom curve: two items of the curve's length.
    bool curve = items.size() == 2;
    for (std::size_t i = 0; i < items.size() && i < 2; ++i) {
        checkFault(items[i].text, nvmfiles::kCustomCurveLength);
        curve = curve && nvmfiles::blockFault(items[i].text, nvmfiles::kCustomCurveLength).empty();
    }
    checkVerdict(items, nvmfiles::kCurveFile, curve);

    // A TEDS test: a first item of 1 to the command's digits, whatever follows.
    const bool teds = !items.empty() && allHex(items[0].text) && !items[0].text.empty() &&
                      items[0].text.size() <= nvmfiles::kTedsMaxDigits;
    checkVerdict(items, nvmfiles::kTedsFile, teds);
    if (items.empty()) FUZZ_CHECK(nvmfiles::itemsFault(items, nvmfiles::kTedsFile)->asNotFound);
    return 0;
}
