/*
 * Keeps the computer's display text; in masked mode hearMasked feeds raw bytes through an
 * Idle/Skipping/Showing state machine whose state persists between calls.
 */
#include "RemoteDisplay.h"

namespace sim {

void RemoteDisplay::clear() {
    text_.clear();
    mask_ = MaskState::Idle;
}

void RemoteDisplay::hearMasked(char byte, const DisplayMask& mask) {
    // Example with Start 'S', Skip 2, Show 3 and bytes S a b c d e f: a and b are skipped, c d e
    // collect and show as "cde" on the third, and f is ignored until Stop.
    switch (mask_) {
    case MaskState::Idle:
        if (byte == mask.start) {
            mask_ = mask.skip > 0 ? MaskState::Skipping : MaskState::Showing;
            maskCount_ = 0;
            maskText_.clear();
        }
        break;
    case MaskState::Skipping:
        if (byte == mask.stop) {
            mask_ = MaskState::Idle;
        } else if (++maskCount_ >= mask.skip) {
            mask_ = MaskState::Showing;
        }
        break;
    case MaskState::Showing:
        if (byte == mask.stop) {
            text_ = maskText_;
            mask_ = MaskState::Idle;
        } else if (static_cast<int>(maskText_.size()) < mask.show) {
            maskText_ += byte;
            if (static_cast<int>(maskText_.size()) == mask.show) text_ = maskText_;
        }
        break;
    }
}

} // namespace sim
