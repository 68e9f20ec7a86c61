#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace session {

// Values of the memory-file features.
struct FilesState {
    // What Enter in the file-name box does: 0 send a custom-curve file,
    // 1 meter to file, 2 file to meter, 3 TEDS test file. Kept until a
    // menu command sets it again.
    std::int16_t FileMode = 0;
    // The five blocks of the last memory image read from a meter or a file,
    // each the text of one memory read without its carriage return.
    std::array<std::string, 5> NvmBlock;
    // The pause after each block of a memory image read or written, which
    // gives the meter time for its memory (4 s: nvmfiles::kBlockPauseMs).
    std::int32_t BlockPauseMs = 4000;
    // A transfer into the meter is under way: stopping it part-way leaves
    // the meter holding part of the new contents and part of the old.
    bool transferring = false;
    // The operator asked to end the run once that transfer is over.
    bool endAfterTransfer = false;
};

} // namespace session
