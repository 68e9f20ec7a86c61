#pragma once

// The readings group of the session: the end characters of the meter's
// continuous output and the pause flag of the open reading window. Only one
// reading window is open at a time; its acquisition (readings/Acquisition.h)
// owns the text not yet cut into readings (its cutter's RdgBuf()).

#include <cstdint>
#include <functional>
#include <string>

namespace readings {
enum class LinkMark; // readings/ReadingRecorder.h
} // namespace readings

namespace session {

struct ReadingsState {
    // The character that ends each reading: carriage return unless the
    // meter's setup chooses another.
    std::string RdgSep = "\r";
    // The second end character: NUL unless the setup chooses one; empty when
    // there is none.
    std::string RdgSep2 = std::string(1, '\0');
    // Set while the open reading window is paused.
    bool RdgPause = false;
    // Who listens to the readings of whichever reading window is open (a
    // recording): every reading the acquisition keeps, without its end
    // character, markers as the window shows them; and the end of the
    // window's readings. Empty when nobody listens.
    std::function<void(const std::string& reading)> readingKept;
    std::function<void()> readingsEnded;
    // What happened to the link while a reading window runs (lost, back,
    // not resumed), for the same listener to mark.
    std::function<void(readings::LinkMark)> linkMarked;
};

} // namespace session
