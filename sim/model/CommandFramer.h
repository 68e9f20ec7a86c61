#pragma once

// Cuts what the meter hears into command lines. A line starts at "*" (every
// asterisk starts it afresh: the wake-up line has fifteen) and ends at the
// carriage return; a byte heard outside any line is a raw byte, which only
// the masked remote display takes.

#include <string>

namespace sim {

class CommandFramer {
  public:
    enum class Heard {
        Nothing, // the byte belongs to a line still coming (or ended one too long)
        Line,    // a line is complete: takeLine()
        Raw,     // the byte came outside any line
    };

    Heard feed(char byte);
    // The completed line, from its "*" up to (not including) its carriage return.
    std::string takeLine();
    // Bytes that cannot be read (another rate) break the line under way.
    void reset();

  private:
    bool active_ = false;
    std::string line_;
    std::string done_;
};

} // namespace sim
