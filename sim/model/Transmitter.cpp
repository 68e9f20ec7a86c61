/*
 * Queues bytes as timed line events, keeping freeUs_ at the last queued byte so each send starts
 * no earlier than the one before ended.
 */
#include "Transmitter.h"

#include <algorithm>

namespace sim {

void Transmitter::send(const std::string& bytes, std::int64_t firstStartUs, int baud,
                       std::size_t pieceChars, std::int64_t gapUs) {
    if (bytes.empty()) return;
    std::int64_t start = std::max<std::int64_t>(firstStartUs, freeUs_);
    // A pieceChars of 0 means one piece; 10 bytes in pieces of 4 go as 4, 4, 2 with gapUs between
    // consecutive pieces.
    const std::size_t piece = pieceChars > 0 ? pieceChars : bytes.size();
    for (std::size_t from = 0; from < bytes.size(); from += piece) {
        const std::size_t n = std::min(piece, bytes.size() - from);
        for (std::size_t i = 0; i < n; ++i)
            queue_.push(
                {start + byteOffsetUs(static_cast<std::int64_t>(i), baud), bytes[from + i], baud});
        start = queue_.back().atUs + gapUs;
    }
    freeUs_ = queue_.back().atUs;
}

} // namespace sim
