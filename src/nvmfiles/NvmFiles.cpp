#include "nvmfiles/NvmFiles.h"

#include "link/Protocol.h"
#include "link/Transport.h"
#include "nvmfiles/ItemReader.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <system_error>

namespace nvmfiles {

const std::array<NvmBlockSpec, 5> kNvmBlocks{{
    {"XW1F", "WW1F", 128, 0},
    {"XW3F", "WR3A", 128, 20},
    {"XW5F", "WW5F", 128, 0},
    {"XW7F", "WW7F", 128, 0},
    {"XXA0", "WXA0", 132, 0},
}};

namespace {

// The file commands go out in the normal form with their carriage return,
// even while the console's raw sending (mode C) is on; the console gets its
// setting back afterwards.
class NormalForm {
  public:
    explicit NormalForm(Session& s) : s_(s), raw_(s.link.RawSend) { s_.link.RawSend = false; }
    ~NormalForm() { s_.link.RawSend = raw_; }
    NormalForm(const NormalForm&) = delete;
    NormalForm& operator=(const NormalForm&) = delete;

  private:
    Session& s_;
    std::int16_t raw_;
};

std::optional<std::string> readWholeFile(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

void openError(Session& s, const std::string& text) {
    s.dialogs.message(text, "Open Error", platform::Buttons::Ok, platform::Icon::None);
}

void error(Session& s, const std::string& text) {
    s.dialogs.message(text, "Error", platform::Buttons::Ok, platform::Icon::Exclamation);
}

// The first `count` items of a file, or none when it cannot be read or holds
// fewer.
std::optional<std::vector<Item>> readFirstItems(const std::string& path, std::size_t count) {
    const auto text = readWholeFile(path);
    if (!text) return std::nullopt;
    std::vector<Item> items = readItems(*text);
    if (items.size() < count) return std::nullopt;
    items.resize(count);
    return items;
}

std::string lineFault(const std::string& path, const Item& item, const char* what,
                      std::size_t length) {
    std::ostringstream m;
    m << "Line " << item.line << " of " << path << " is not " << what << " of " << length
      << " hexadecimal digits: " << blockFault(item.text, length)
      << ".\n\nNothing was sent to the meter.";
    return m.str();
}

} // namespace

std::string formFileName(const std::string& typed, std::int16_t mode) {
    const auto first = typed.find_first_not_of(" \t");
    std::string name = first == std::string::npos
                           ? ""
                           : typed.substr(first, typed.find_last_not_of(" \t") - first + 1);
    if (name.find('.') != std::string::npos) return name;
    switch (mode) {
    case kCustomCurve:
        return name + ".PRM";
    case kTedsTest:
        return name + ".TF1";
    default:
        return name + ".NVM";
    }
}

std::string promptFor(std::int16_t mode) {
    switch (mode) {
    case kMeterToFile:
        return "File Name to Save NVM (.NVM)";
    case kFileToMeter:
        return "File Name to Retrieve NVM (.NVM)";
    case kTedsTest:
        return "File Name of TEDS test file (TF1)";
    default:
        return "Enter Name of Custom Curve Parameter File (Extension .PRM)";
    }
}

std::string blockFault(const std::string& text, std::size_t length) {
    if (text.empty()) return "it is empty";
    for (char c : text)
        if (!protocol::isHex(std::string_view(&c, 1)))
            return std::string("it holds the character \"") + c + "\"";
    if (text.size() != length) return "it has " + std::to_string(text.size());
    return "";
}

int GetNVMData(Session& s, std::array<std::string, 5>& blocks) {
    NormalForm normal(s);
    for (std::size_t i = 0; i < kNvmBlocks.size(); ++i) {
        const bool answered = askAt(s, kFileAddress, kNvmBlocks[i].readCmd);
        if (!answered || !blockFault(s.link.RcvStr, kNvmBlocks[i].length).empty())
            return static_cast<int>(i + 1);
        blocks[i] = s.link.RcvStr;
        WaitMs(s, kBlockPauseMs);
    }
    return 0;
}

TransferUnderWay::TransferUnderWay(Session& s) : s_(s) {
    s_.files.transferring = true;
}

TransferUnderWay::~TransferUnderWay() {
    s_.files.transferring = false;
    if (!s_.files.endAfterTransfer) return;
    Session& s = s_;
    s.pump.schedule(0, [&s] {
        if (s.endProgram) s.endProgram();
    });
}

bool SendNVMData(Session& s) {
    NormalForm normal(s);
    TransferUnderWay transfer(s);
    auto& blocks = s.files.NvmBlock;
    for (std::size_t i = 0; i < kNvmBlocks.size(); ++i) {
        if (s.link.ending) return false;
        std::string& block = blocks[i];
        block.erase(0, std::min(block.size(), kNvmBlocks[i].dropped));
        sendAt(s, kFileAddress, kNvmBlocks[i].writeCmd + block);
        WaitMs(s, kBlockPauseMs);
    }
    return true;
}

bool SendCustomCurve(Session& s, const std::string& item1, const std::string& item2) {
    NormalForm normal(s);
    TransferUnderWay transfer(s);
    const bool vf = s.memory.VfCurve;
    send(s, (vf ? "WLFF" : "WL69") + item2);
    WaitSeconds(s, kCustomCurvePauseSeconds);
    if (s.link.ending) return false;
    send(s, (vf ? "WLEA" : "WL54") + item1);
    return true;
}

bool MeterToFile(Session& s, const std::string& typedName) {
    const std::string path = formFileName(typedName, kMeterToFile);
    // The image goes to a file beside the one named and replaces it only
    // when every block has come back whole, so a failed read never leaves a
    // damaged or half-written backup behind. Making it first tells at once
    // when the file cannot be made, before the meter is asked anything.
    const std::string part = path + ".part";
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out) {
        openError(s, "Cannot create NVM file " + path);
        return false;
    }
    auto discard = [&] {
        out.close();
        std::error_code ec;
        std::filesystem::remove(part, ec);
    };

    std::array<std::string, 5> blocks;
    const int failed = GetNVMData(s, blocks);
    if (failed != 0) {
        discard();
        if (s.link.ending) return false;
        const NvmBlockSpec& b = kNvmBlocks[static_cast<std::size_t>(failed - 1)];
        std::ostringstream m;
        m << "Block " << failed << " of 5 (*" << kFileAddress << b.readCmd << ") did not come "
          << "back from the meter as " << b.length << " hexadecimal digits";
        if (s.link.CommFail)
            m << " (no answer)";
        else
            m << " (" << blockFault(s.link.RcvStr, b.length) << ")";
        m << ".\n\nNo file was written";
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) m << "; " << path << " is unchanged";
        m << ".";
        error(s, m.str());
        return false;
    }

    for (const std::string& block : blocks)
        out << block << "\r\n";
    out.close();
    std::error_code ec;
    if (!out || (std::filesystem::rename(part, path, ec), ec)) {
        std::filesystem::remove(part, ec);
        openError(s, "Cannot create NVM file " + path);
        return false;
    }
    s.files.NvmBlock = blocks;
    return true;
}

bool FileToMeter(Session& s, const std::string& typedName) {
    const std::string path = formFileName(typedName, kFileToMeter);
    const auto items = readFirstItems(path, kNvmBlocks.size());
    if (!items) {
        openError(s, "Cannot find NVM file");
        return false;
    }
    for (std::size_t i = 0; i < kNvmBlocks.size(); ++i) {
        if (!blockFault((*items)[i].text, kNvmBlocks[i].length).empty()) {
            error(s, lineFault(path, (*items)[i], "a memory block", kNvmBlocks[i].length));
            return false;
        }
    }
    for (std::size_t i = 0; i < kNvmBlocks.size(); ++i)
        s.files.NvmBlock[i] = (*items)[i].text;
    return SendNVMData(s);
}

bool SendCustomCurveFile(Session& s, const std::string& typedName) {
    const std::string path = formFileName(typedName, kCustomCurve);
    const auto items = readFirstItems(path, 2);
    if (!items) {
        openError(s, "Cannot find Custom Curve file");
        return false;
    }
    for (const Item& item : *items) {
        if (!blockFault(item.text, kCustomCurveLength).empty()) {
            error(s, lineFault(path, item, "a custom-curve item", kCustomCurveLength));
            return false;
        }
    }
    return SendCustomCurve(s, (*items)[0].text, (*items)[1].text);
}

bool SendTedsTestFile(Session& s, const std::string& typedName) {
    const std::string path = formFileName(typedName, kTedsTest);
    const auto items = readFirstItems(path, 1);
    if (!items) {
        openError(s, "Cannot find TEDS Test file");
        return false;
    }
    NormalForm normal(s);
    sendAt(s, kFileAddress, "TWA0" + (*items)[0].text);
    return true;
}

bool RunFileAction(Session& s, const std::string& typedName) {
    switch (s.files.FileMode) {
    case kMeterToFile:
        return MeterToFile(s, typedName);
    case kFileToMeter:
        return FileToMeter(s, typedName);
    case kTedsTest:
        return SendTedsTestFile(s, typedName);
    default:
        return SendCustomCurveFile(s, typedName);
    }
}

} // namespace nvmfiles
