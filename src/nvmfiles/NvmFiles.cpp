#include "nvmfiles/NvmFiles.h"

#include "link/Protocol.h"
#include "link/Transport.h"
#include "nvmfiles/ItemReader.h"
#include "platform/TextFiles.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>

namespace nvmfiles {

using meterlink::askAt;
using meterlink::imageAddressConflict;
using meterlink::lineGone;
using meterlink::linkEnding;
using meterlink::send;
using meterlink::sendAt;
using meterlink::WaitMs;
using meterlink::WaitSeconds;
using session::Session;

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

void openError(Session& s, const std::string& text) {
    s.dialogs.message(text, "Open Error", platform::Buttons::Ok, platform::Icon::None);
}

void error(Session& s, const std::string& text) {
    s.dialogs.message(text, "Error", platform::Buttons::Ok, platform::Icon::Exclamation);
}

// A well-formed file of any of these kinds is well under 1 KiB (an image
// is 654 bytes); the cap leaves ample room for blanks and blank lines.
constexpr std::size_t kFileSizeCap = 64 * 1024;
constexpr const char* kFileSizeCapText = "64 KiB";

constexpr const char* kNothingSent = "\n\nNothing was sent to the meter.";

// "Cannot find NVM file /home/x/backup.NVM": the file looked for, in full,
// so that the operator sees which folder a name without one refers to.
std::string cannotFind(const FileKind& kind, const std::string& path) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    return std::string("Cannot find ") + kind.name + " file " +
           platform::nameForMessage(ec ? path : full.string());
}

// "NVM file backup.NVM", the start of what is said about a file found.
std::string fileCalled(const FileKind& kind, const std::string& path) {
    return std::string(kind.name) + " file " + platform::nameForMessage(path);
}

// The items of a file of `kind`, such as itemsFault accepts: the number
// needed, each used item whole. Otherwise the operator is told what is
// wrong with the file, and there are none.
std::optional<std::vector<Item>> readFileItems(Session& s, const std::string& path,
                                               const FileKind& kind) {
    const platform::FileRead file = platform::readTextFile(path, kFileSizeCap);
    const std::string called = fileCalled(kind, path);
    switch (file.status) {
    case platform::ReadStatus::Read:
        break;
    case platform::ReadStatus::NotFound:
        openError(s, cannotFind(kind, path));
        return std::nullopt;
    case platform::ReadStatus::Folder:
        openError(s, called + " is a folder, not a file." + kNothingSent);
        return std::nullopt;
    case platform::ReadStatus::NotAFile:
        openError(s, called + " is a device or a pipe, not a file." + kNothingSent);
        return std::nullopt;
    case platform::ReadStatus::TooLarge:
        openError(s, called + " holds more than " + kFileSizeCapText + "; no " + kind.name +
                         " file is that large." + kNothingSent);
        return std::nullopt;
    case platform::ReadStatus::CannotRead:
        openError(s, called + " could not be read." + kNothingSent);
        return std::nullopt;
    }

    std::vector<Item> items = readItems(file.bytes);
    if (const auto fault = itemsFault(items, kind)) {
        openError(s,
                  fault->asNotFound ? cannotFind(kind, path) : called + fault->text + kNothingSent);
        return std::nullopt;
    }
    return items;
}

// What ends a folder's name in a path.
#ifdef _WIN32
constexpr const char* kFolderSeparators = "/\\";
#else
constexpr const char* kFolderSeparators = "/";
#endif

} // namespace

std::string formFileName(const std::string& typed, std::int16_t mode) {
    const auto first = typed.find_first_not_of(" \t");
    std::string name = first == std::string::npos
                           ? ""
                           : typed.substr(first, typed.find_last_not_of(" \t") - first + 1);
    // Only the file's own name counts: a full stop in a folder ("./backup",
    // "/dev/./zero", "old.saves/backup") does not make it a name with an
    // extension.
    const std::size_t slash = name.find_last_of(kFolderSeparators);
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    if (name.find('.', nameStart) != std::string::npos) return name;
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

int GetNVMData(Session& s, std::array<std::string, 5>& blocks) {
    NormalForm normal(s);
    for (std::size_t i = 0; i < kNvmBlocks.size(); ++i) {
        const bool answered = askAt(s, kFileAddress, kNvmBlocks[i].readCmd);
        if (!answered || !blockFault(s.link.RcvStr, kNvmBlocks[i].length).empty())
            return static_cast<int>(i + 1);
        blocks[i] = s.link.RcvStr;
        WaitMs(s, s.files.BlockPauseMs);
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

bool SendNVMData(Session& s, const TransferSteps& steps) {
    NormalForm normal(s);
    TransferUnderWay transfer(s);
    auto& blocks = s.files.NvmBlock;
    for (std::size_t i = 0; i < kNvmBlocks.size(); ++i) {
        // Nothing more goes out once the program is ending or the port is
        // gone: the blocks left are not sent, nor counted.
        if (lineGone(s) || linkEnding(s)) return false;
        if (i > 0 && steps.stopRequested && steps.stopRequested()) return false;
        std::string& block = blocks[i];
        block.erase(0, std::min(block.size(), kNvmBlocks[i].dropped));
        sendAt(s, kFileAddress, kNvmBlocks[i].writeCmd + block);
        // The block is on the wire: the meter has it, whether or not its
        // pause runs to the end.
        if (steps.blockDone) steps.blockDone(static_cast<int>(i + 1));
        WaitMs(s, s.files.BlockPauseMs);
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

bool meterToFile(Session& s, const std::string& typedName) {
    return meterToFileOutcome(s, typedName) == ImageOutcome::Done;
}

ImageOutcome meterToFileOutcome(Session& s, const std::string& typedName) {
    const std::string path = formFileName(typedName, kMeterToFile);
    const std::string shown = platform::nameForMessage(path);
    // The image goes to a hidden file beside the one named, which takes its
    // place only when every block has come back whole: a failed read never
    // leaves a damaged or half-written backup, nor touches any other file.
    // Making it first tells at once when the name cannot be written, before
    // the meter is asked anything.
    platform::FileReplacer out(path);
    const std::string cannotCreate = "Cannot create NVM file " + shown;
    const char* why = nullptr;
    switch (out.open()) {
    case platform::FileReplacer::OpenStatus::Opened:
        break;
    case platform::FileReplacer::OpenStatus::Folder:
        why = "a folder has that name";
        break;
    case platform::FileReplacer::OpenStatus::NotAFile:
        why = "a device or a pipe has that name";
        break;
    case platform::FileReplacer::OpenStatus::NoFolder:
        why = "its folder does not exist";
        break;
    case platform::FileReplacer::OpenStatus::CannotCreate:
        why = "the file or its folder cannot be written";
        break;
    }
    if (why) {
        openError(s, cannotCreate + ": " + why + ".\n\nNothing was read from the meter.");
        return ImageOutcome::FileFault;
    }

    std::array<std::string, 5> blocks;
    const int failed = GetNVMData(s, blocks);
    if (failed != 0) {
        if (s.link.ending) return ImageOutcome::Stopped;
        const NvmBlockLayout& b = kNvmBlocks[static_cast<std::size_t>(failed - 1)];
        std::ostringstream m;
        m << "Block " << failed << " of 5 (*" << kFileAddress << b.readCmd << ") did not come "
          << "back from the meter as " << b.length << " hexadecimal digits";
        if (s.link.CommFail)
            m << " (no answer)";
        else
            m << " (it " << blockFault(s.link.RcvStr, b.length) << ")";
        m << ".\n\nNo file was written";
        if (out.replaces()) m << "; " << shown << " is unchanged";
        m << ".";
        error(s, m.str());
        return ImageOutcome::LinkFault;
    }

    std::string text;
    for (const std::string& block : blocks)
        text += block + "\r\n";
    if (!out.write(text) || !out.commit()) {
        // A full disk, say: what was read is not kept half-written, and the
        // file of that name stays as it was.
        std::string m = cannotCreate + ": " + out.errorText() + ".\n\nNo file was written";
        if (out.replaces()) m += "; " + shown + " is unchanged";
        openError(s, m + ".");
        return ImageOutcome::FileFault;
    }
    s.files.NvmBlock = blocks;
    return ImageOutcome::Done;
}

std::optional<std::array<std::string, 5>> readNvmFile(Session& s, const std::string& typedName) {
    const std::string path = formFileName(typedName, kFileToMeter);
    const auto items = readFileItems(s, path, kNvmFile);
    if (!items) return std::nullopt;
    std::array<std::string, 5> blocks;
    for (std::size_t i = 0; i < kNvmBlocks.size(); ++i)
        blocks[i] = (*items)[i].text;
    return blocks;
}

bool fileToMeter(Session& s, const std::string& typedName) {
    const auto blocks = readNvmFile(s, typedName);
    if (!blocks) return false;
    s.files.NvmBlock = *blocks;
    return SendNVMData(s);
}

bool sendCustomCurveFile(Session& s, const std::string& typedName) {
    const std::string path = formFileName(typedName, kCustomCurve);
    const auto items = readFileItems(s, path, kCurveFile);
    if (!items) return false;
    return SendCustomCurve(s, (*items)[0].text, (*items)[1].text);
}

bool sendTedsTestFile(Session& s, const std::string& typedName) {
    const std::string path = formFileName(typedName, kTedsTest);
    const auto items = readFileItems(s, path, kTedsFile);
    if (!items) return false;
    NormalForm normal(s);
    sendAt(s, kFileAddress, "TWA0" + items->front().text);
    return true;
}

bool runFileAction(Session& s, const std::string& typedName) {
    if (s.files.FileMode != kCustomCurve) {
        // The image and TEDS commands go to address 1 whatever the connected
        // meter's address: on a shared bus that may be another meter.
        const std::string conflict = imageAddressConflict(s.meter.MultiDrop, s.meter.MeterAddr);
        if (!conflict.empty()) {
            error(s, conflict);
            return false;
        }
    }
    switch (s.files.FileMode) {
    case kMeterToFile:
        return meterToFile(s, typedName);
    case kFileToMeter:
        return fileToMeter(s, typedName);
    case kTedsTest:
        return sendTedsTestFile(s, typedName);
    default:
        return sendCustomCurveFile(s, typedName);
    }
}

} // namespace nvmfiles
