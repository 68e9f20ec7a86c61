#pragma once

// What the computer has put on the meter's display: a text sent with a
// display command, or, in the masked remote display mode, the characters
// picked from the raw bytes on the line: Start begins a message, Skip
// characters are passed over, Show characters are displayed, Stop ends it.

#include "MemoryAccess.h"

#include <string>
#include <utility>

namespace sim {

class RemoteDisplay {
  public:
    // Empty: the meter shows its reading.
    const std::string& text() const { return text_; }
    void show(std::string text) { text_ = std::move(text); }
    // Back to the reading; a masked message under way is dropped.
    void clear();
    // A raw byte heard while the masked display mode is on.
    void hearMasked(char byte, const DisplayMask& mask);

  private:
    enum class MaskState { Idle, Skipping, Showing };

    std::string text_;
    MaskState mask_ = MaskState::Idle;
    int maskCount_ = 0;
    std::string maskText_;
};

} // namespace sim
