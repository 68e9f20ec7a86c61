#pragma once

// The memory-file features: a meter's main non-volatile memory saved to a
// .NVM file and written back, custom-curve parameter files (.PRM) and the
// TEDS test file (.TF1). Each action takes the file name as the operator
// typed it, reports what went wrong in a message box, and returns true when
// it completed (the file-name box is then emptied and put away).
//
// A meter's non-volatile memory only ever receives a complete image that
// has been checked first: every block must be all hexadecimal digits and
// of its full length, and the file must hold nothing beyond its blocks, or
// nothing at all is sent. Custom-curve files are checked the same way, and
// the TEDS item must be hex digits the TEDS command can carry (the checks
// in nvmfiles/NvmValidation.h).
//
// File names are UTF-8 text, as the operator typed them; they reach the
// file system unchanged (see platform/TextFiles.h). Only regular files are
// read, and only up to a size no such file comes near.

#include "nvmfiles/NvmValidation.h"
#include "session/Session.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace nvmfiles {

// Values of FileMode.
enum : std::int16_t { kCustomCurve = 0, kMeterToFile = 1, kFileToMeter = 2, kTedsTest = 3 };

// The name typed, trimmed of blanks; when the file's own name (after the
// last folder separator) holds no full stop, the mode's extension is added.
std::string formFileName(const std::string& typed, std::int16_t mode);

// The prompt each mode's menu command puts above the box.
std::string promptFor(std::int16_t mode);

// The memory-image and TEDS commands always go to this address character,
// whatever the connected meter's address.
inline constexpr const char* kFileAddress = "1";
inline constexpr std::int32_t kBlockPauseMs = 4000; // FilesState::BlockPauseMs as the run starts
inline constexpr float kCustomCurvePauseSeconds = 2.0f;

// How a memory-image transfer went, for a caller that tells failures apart.
enum class ImageOutcome {
    Done,
    FileFault, // the file could not be read, written, or was malformed (nothing sent)
    LinkFault, // the meter did not answer whole (no file written)
    Stopped,   // stopped part-way on request, or the program ended it
};

// Followed by a transfer into the meter: after each block and its pause,
// `blockDone` with the number of blocks written so far; then, when more
// blocks are left, `stopRequested` may end the transfer there.
struct TransferSteps {
    std::function<void(int blocksWritten)> blockDone;
    std::function<bool()> stopRequested;
};

// Reads the five blocks from the meter into `blocks`, pausing after each.
// Returns 0, or the number (1-5) of the first block that did not come back
// whole; the reading stops there.
int GetNVMData(session::Session& s, std::array<std::string, 5>& blocks);
// Writes the five blocks of s.files.NvmBlock, pausing after each; block 2
// loses its first characters in NvmBlock itself, as it is sent. False when
// the program ended it, or `steps` stopped it, part-way (the meter then
// holds a mixed image).
bool SendNVMData(session::Session& s, const TransferSteps& steps = {});

// The five blocks of the memory-image file the operator named, each checked
// whole (hex digits of its full length, nothing after them); none, and the
// operator told what is wrong with the file, otherwise.
std::optional<std::array<std::string, 5>> readNvmFile(session::Session& s,
                                                      const std::string& typedName);
// Writes a custom curve's two items to the connected meter's main or VF
// area (s.memory.VfCurve): the upper half, a pause, the lower half. False
// when the program ended it between the halves.
bool SendCustomCurve(session::Session& s, const std::string& item1, const std::string& item2);

// Marks a transfer into the meter (s.files.transferring) for its length.
// When the operator asked meanwhile to end the run once it is over, the
// run's end (s.endProgram) follows it from the event loop.
class TransferUnderWay {
  public:
    explicit TransferUnderWay(session::Session& s);
    ~TransferUnderWay();
    TransferUnderWay(const TransferUnderWay&) = delete;
    TransferUnderWay& operator=(const TransferUnderWay&) = delete;

  private:
    session::Session& s_;
};

// The four actions of the file-name box.
bool meterToFile(session::Session& s, const std::string& typedName);
bool fileToMeter(session::Session& s, const std::string& typedName);
// Meter to File, telling how it failed.
ImageOutcome meterToFileOutcome(session::Session& s, const std::string& typedName);
bool sendCustomCurveFile(session::Session& s, const std::string& typedName);
bool sendTedsTestFile(session::Session& s, const std::string& typedName);
// The action of s.files.FileMode. The image and TEDS actions are refused,
// before anything is read or sent, when their fixed address 1 would reach
// another meter than the connected one (imageAddressConflict).
bool runFileAction(session::Session& s, const std::string& typedName);

} // namespace nvmfiles
