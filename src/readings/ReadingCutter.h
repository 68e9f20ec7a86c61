#pragma once

// Cutting the meter's continuous output into readings. The meter streams
// readings of equal length, each ended by the end character RdgSep; the
// cutter is fed the text as it arrives, one chunk per pass, and hands on at
// most one reading per pass, so a window that falls behind never queues
// readings: surplus whole readings are dropped. A record of the readings
// (which must miss none) takes every whole reading of the stream instead.

#include "session/Family.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace readings {

// The four reading windows share the cutter with these differences.
enum class Variant { List, Plot, Graph, Display };

struct VariantRules {
    int syncSteps;     // 2: the first whole reading is only a sample; 1: none
    bool keepsEndChar; // the reading is handed on with its end character
    // After a used reading, the whole readings behind it are dropped and
    // only the start of the next one is kept (the window shows the newest
    // whole reading, never a tail).
    bool skipsToNextStart;
    bool takesValue; // the window takes a numeric value (else shows the text)
};
VariantRules rulesFor(Variant v);

// Most text kept while no end character comes (a wrong end character, a
// meter sending garbage): the newest part is kept.
constexpr std::size_t kMaxRdgBuf = 4096;

class ReadingCutter {
  public:
    // What one pass yields.
    struct Cut {
        enum class Kind {
            Sample,  // List, Display: the first whole reading, without its end character
            Reading, // a reading for the window
        };
        Kind kind;
        std::string text;
    };

    // `rdgSep` is the end character (one character; an empty text means
    // carriage return).
    ReadingCutter(Variant variant, std::string rdgSep);

    // One pass: appends `chunk` (what was read from the port; nothing: no
    // pass, unless an end character already waits) and, once the buffer
    // holds an end character, cuts. Returns the
    // sample or the reading this pass yields, if any. While `paused`, a cut
    // reading is not handed on and the buffer is emptied after every pass.
    std::optional<Cut> feed(std::string_view chunk, bool paused);

    // The loop starts over: synchronises again and empties the buffer.
    void restart();
    // Empties the buffer (the text read and discarded at a flush): the
    // reading under way is no longer whole.
    void flush();

    // Every reading the last feed() completed, in the order the meter sent
    // them, each with its end character: every reading from one end
    // character to the next since the first, whether the window's rule
    // hands it on or drops it. None completed while paused.
    const std::vector<std::string>& wholeReadings() const { return whole_; }

    // Text received and not yet cut into readings.
    const std::string& RdgBuf() const { return buf_; }
    // A whole reading waits for the next pass (only after one of another
    // length: readings of one length leave less than one behind).
    bool holdsEndChar() const { return buf_.find(sep_) != std::string::npos; }
    bool synchronised() const { return step_ == Step::Running; }
    // Bytes still to come before the next end character, if the next
    // reading is no shorter than the shortest whole one received so far
    // (readings are of equal length); 1 while that length is not known or
    // already reached. A reader may wait for that many bytes before the
    // next pass without changing what is cut.
    std::size_t bytesToEndChar() const;
    // Bytes received since the last end character.
    std::size_t bytesSinceEndChar() const { return sinceEndChar_; }
    // The length of a whole reading with its end character (the shortest
    // seen), once the loop runs; 0 before.
    std::size_t readingLength() const { return step_ == Step::Running ? length_ : 0; }
    Variant variant() const { return variant_; }
    char endChar() const { return sep_; }

  private:
    enum class Step { FirstSync, SecondSync, Running };

    Variant variant_;
    VariantRules rules_;
    char sep_;
    Step step_ = Step::FirstSync;
    std::string buf_;
    void measureStream(std::string_view chunk);
    void collectWhole(std::string_view chunk, bool paused);

    // The shortest reading the stream has brought whole (from one end
    // character to the next), and the bytes since the last end character.
    std::size_t length_ = 0;
    std::size_t sinceEndChar_ = 0;
    bool seenEndChar_ = false;

    // The reading under way in the stream, while it began right after an
    // end character (so it will be whole), and the readings just completed.
    std::string wholeTail_;
    bool tailWhole_ = false;
    std::vector<std::string> whole_;
};

// The end characters the meter's setup chooses. `setupImage` is the setup
// image (hex digits, empty before Get Setup); counter positions beyond the
// image read 0.
struct EndChars {
    std::string RdgSep;  // one character
    std::string RdgSep2; // NUL, another character, or empty
};
EndChars GetRdgSeps(const std::string& setupImage, session::Family family,
                    std::int16_t meterVersion);

// Whether the window replaces the end characters in its readings by the
// markers "t" and "p" (List: MTYPE bit 5 and not type 8; Display: SETUP
// bit 4; Plot, Graph: never).
bool substitutesMarkers(Variant v, const std::string& setupImage, session::Family family);

// Every RdgSep2 (unless empty or NUL) becomes "t", then every RdgSep
// (unless NUL) becomes "p", one character for one.
std::string substituteMarkers(std::string reading, const std::string& rdgSep,
                              const std::string& rdgSep2);

} // namespace readings
