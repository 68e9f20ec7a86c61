// The program's questions on a terminal: asked and read when standard input
// is one, answered with the cautious choice when it is not.

#include "cli/TerminalDialogs.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using platform::Answer;

// On a terminal, y or yes (case and blanks ignored) gives Yes, other text gives No, an empty line
// gives the default, and end of input gives No; with no terminal the answer is No and nothing is
// read.
TEST(TerminalDialogs, YesNoReadsALineOnATerminalAndSaysNoElsewhere) {
    struct Case {
        bool terminal;
        const char* typed;
        Answer defaultAnswer;
        Answer expected;
    };
    const std::vector<Case> cases = {
        {true, "y\n", Answer::No, Answer::Yes},  {true, " YES \n", Answer::No, Answer::Yes},
        {true, "n\n", Answer::Yes, Answer::No},  {true, "sure\n", Answer::No, Answer::No},
        {true, "\n", Answer::Yes, Answer::Yes},  {true, "\n", Answer::No, Answer::No},
        {true, "", Answer::Yes, Answer::No},     // end of input
        {false, "y\n", Answer::Yes, Answer::No}, // nobody to ask
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.terminal ? "terminal " : "pipe ") + c.typed);
        std::ostringstream err;
        std::istringstream in(c.typed);
        cli::TerminalDialogs d(err, in, c.terminal);
        EXPECT_EQ(d.askYesNo("Write it?", "restore", platform::Icon::Question, c.defaultAnswer),
                  c.expected);
        // The question is written with the title in front, terminal or not.
        EXPECT_EQ(err.str().rfind("restore: Write it?", 0), 0u) << err.str();
        if (!c.terminal) {
            // tellg stays 0 because no input is read from a pipe.
            EXPECT_EQ(in.tellg(), 0) << "nothing is read from a pipe";
        }
    }
}

TEST(TerminalDialogs, MessagesGoToStandardErrorOnOneLine) {
    std::ostringstream err;
    std::istringstream in;
    cli::TerminalDialogs d(err, in, false);
    // A message goes onto one line: its blank line becomes a single space and the title follows
    // "meterctl: "; a blank title is left out.
    EXPECT_EQ(d.message("Cannot find NVM file\n\nNothing was sent.", "Open Error",
                        platform::Buttons::Ok, platform::Icon::None),
              Answer::Ok);
    // With no terminal, Ok-Cancel takes the cautious Cancel.
    EXPECT_EQ(d.message("Stop now?", " ", platform::Buttons::OkCancel, platform::Icon::None),
              Answer::Cancel);
    EXPECT_EQ(err.str(), "meterctl: Open Error: Cannot find NVM file Nothing was sent.\n"
                         "meterctl: Stop now?\n");
    // messages counts every message written so far.
    EXPECT_EQ(d.messages(), 2);
    // input yields nothing when there is nobody to ask.
    EXPECT_FALSE(d.input("Enter the SKIP number = ", " ", ""));
    EXPECT_EQ(d.choose("Stop?", "t", {"After", "Now"}, 0, 1), 1);
}

} // namespace
