#pragma once

// The boxes of the program's routines, on a terminal: a message goes to
// standard error; a question is asked on standard input when that is a
// terminal, and answered with its cautious choice (No, Cancel, the escape
// button) when it is not.

#include "platform/Dialogs.h"

#include <istream>
#include <ostream>

namespace cli {

class TerminalDialogs : public platform::Dialogs {
  public:
    TerminalDialogs(std::ostream& err, std::istream& in, bool inIsTerminal)
        : err_(err), in_(in), interactive_(inIsTerminal) {}

    platform::Answer message(const std::string& text, const std::string& title,
                             platform::Buttons buttons, platform::Icon icon) override;
    platform::Answer askYesNo(const std::string& text, const std::string& title,
                              platform::Icon icon, platform::Answer defaultAnswer) override;
    std::optional<std::string> input(const std::string& prompt, const std::string& title,
                                     const std::string& defaultText) override;
    std::optional<std::string> saveFile(const std::string& title,
                                        const std::string& filter) override;
    void beep() override {}
    int choose(const std::string& text, const std::string& title,
               const std::vector<std::string>& buttons, int defaultIndex, int escapeIndex) override;

    // The messages shown so far.
    int messages() const { return messages_; }

  private:
    // One line typed on the terminal; none at the end of the input.
    std::optional<std::string> readLine();

    std::ostream& err_;
    std::istream& in_;
    bool interactive_;
    int messages_ = 0;
};

// A box's text as one line: paragraphs joined by a blank.
std::string oneLine(const std::string& text);

} // namespace cli
