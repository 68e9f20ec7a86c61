#include "readings/ReadingCutter.h"

#include "memory/SetupImage.h"

#include <algorithm>

namespace readings {

using memory::GetBits;
using session::Family;

VariantRules rulesFor(Variant v) {
    switch (v) {
    case Variant::List:
        return {2, true, false, false};
    case Variant::Plot:
        return {1, false, false, true};
    case Variant::Graph:
        return {1, false, false, true};
    case Variant::Display:
        return {2, true, true, false};
    }
    return {1, false, false, false};
}

ReadingCutter::ReadingCutter(Variant variant, std::string rdgSep)
    : variant_(variant), rules_(rulesFor(variant)), sep_(rdgSep.empty() ? '\r' : rdgSep[0]) {}

void ReadingCutter::restart() {
    step_ = Step::FirstSync;
    buf_.clear();
    length_ = 0;
    sinceEndChar_ = 0;
    seenEndChar_ = false;
    wholeTail_.clear();
    tailWhole_ = false;
    whole_.clear();
}

void ReadingCutter::flush() {
    buf_.clear();
    wholeTail_.clear();
    tailWhole_ = false;
}

void ReadingCutter::collectWhole(std::string_view chunk, bool paused) {
    whole_.clear();
    std::size_t from = 0;
    for (std::size_t at = chunk.find(sep_); at != std::string_view::npos;
         at = chunk.find(sep_, from)) {
        if (tailWhole_) {
            wholeTail_.append(chunk.substr(from, at + 1 - from));
            if (!paused) whole_.push_back(wholeTail_);
        }
        wholeTail_.clear();
        tailWhole_ = true;
        from = at + 1;
    }
    if (tailWhole_) wholeTail_.append(chunk.substr(from));
    // Text that never ends is no reading: the next end character starts over.
    if (wholeTail_.size() > kMaxRdgBuf) {
        wholeTail_.clear();
        tailWhole_ = false;
    }
}

std::size_t ReadingCutter::bytesToEndChar() const {
    if (step_ != Step::Running || sinceEndChar_ >= length_) return 1;
    return length_ - sinceEndChar_;
}

void ReadingCutter::measureStream(std::string_view chunk) {
    // Measured in the stream, not the buffer: a pass drops the whole
    // readings it does not use, and they still tell the length.
    std::size_t since = sinceEndChar_;
    std::size_t from = 0;
    for (std::size_t at = chunk.find(sep_); at != std::string_view::npos;
         at = chunk.find(sep_, at + 1)) {
        const std::size_t length = since + (at - from) + 1;
        if (seenEndChar_) length_ = length_ == 0 ? length : std::min(length_, length);
        seenEndChar_ = true;
        since = 0;
        from = at + 1;
    }
    sinceEndChar_ = since + (chunk.size() - from);
}

std::optional<ReadingCutter::Cut> ReadingCutter::feed(std::string_view chunk, bool paused) {
    // A pass starts when something has arrived, or when a whole reading
    // still waits from the last one (a shorter reading in the same piece
    // as the one before it must not wait for the meter's next reading).
    collectWhole(chunk, paused);
    if (chunk.empty() && !holdsEndChar()) return std::nullopt;
    buf_.append(chunk);
    measureStream(chunk);
    const size_t at = buf_.find(sep_);
    if (at == std::string::npos) {
        // No end character yet: wait for more, keeping only the newest text.
        if (buf_.size() > kMaxRdgBuf) buf_.erase(0, buf_.size() - kMaxRdgBuf);
        return std::nullopt;
    }
    const size_t p = at + 1; // length of one reading with its end character
    const size_t whole = buf_.size() / p * p;

    std::optional<Cut> out;
    switch (step_) {
    case Step::FirstSync:
        // Up to the first end character: possibly the tail of a reading
        // that was under way when the output was joined.
        buf_.erase(0, p);
        step_ = rules_.syncSteps == 2 ? Step::SecondSync : Step::Running;
        break;
    case Step::SecondSync:
        out = Cut{Cut::Kind::Sample, buf_.substr(0, p - 1)};
        buf_.erase(0, whole);
        step_ = Step::Running;
        break;
    case Step::Running: {
        std::string reading = buf_.substr(0, rules_.keepsEndChar ? p : p - 1);
        if (!paused && rules_.skipsToNextStart)
            // Everything up to the last end character read: what follows it
            // is the start of the next reading, which must stay whole.
            buf_.erase(0, buf_.rfind(sep_) + 1);
        else
            buf_.erase(0, whole);
        if (!paused) out = Cut{Cut::Kind::Reading, std::move(reading)};
        break;
    }
    }
    // Top of the next pass: paused, everything received so far is thrown away.
    if (paused) buf_.clear();
    return out;
}

EndChars GetRdgSeps(const std::string& setupImage, Family family, std::int16_t meterVersion) {
    EndChars e{"\r", std::string(1, '\0')};
    if (meterVersion <= 0 || family == Family::Handheld) return e;
    auto byteAt = [&](int position) {
        return std::string(1, static_cast<char>(GetBits(setupImage, 7, 0, position)));
    };
    if (family == Family::Counter || family == Family::CounterTransmitter) {
        // A counter keeps its choice beyond the image: these read as 0.
        if (GetBits(setupImage, 6, 6, 187) == 1) {
            e.RdgSep = byteAt(237);
            e.RdgSep2 = byteAt(239);
        }
    } else if (GetBits(setupImage, 5, 5, 123) == 1) { // MTYPE: custom end characters
        e.RdgSep = byteAt(125);                       // TSTOP
        e.RdgSep2 = byteAt(127);                      // TSTART
    }
    if (e.RdgSep[0] == '\0') {
        e.RdgSep = e.RdgSep2;
        e.RdgSep2.clear();
    }
    return e;
}

bool substitutesMarkers(Variant v, const std::string& setupImage, Family family) {
    switch (v) {
    case Variant::List:
        return GetBits(setupImage, 5, 5, 123) == 1 && family != Family::Handheld;
    case Variant::Display:
        return GetBits(setupImage, 4, 4, 53) == 1;
    case Variant::Plot:
    case Variant::Graph:
        return false;
    }
    return false;
}

std::string substituteMarkers(std::string reading, const std::string& rdgSep,
                              const std::string& rdgSep2) {
    if (!rdgSep2.empty() && rdgSep2[0] != '\0')
        for (char& c : reading)
            if (c == rdgSep2[0]) c = 't';
    if (!rdgSep.empty() && rdgSep[0] != '\0')
        for (char& c : reading)
            if (c == rdgSep[0]) c = 'p';
    return reading;
}

} // namespace readings
