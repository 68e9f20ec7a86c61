/*
 * Carries out the program's dialog calls on a terminal. Titles, texts and button names are
 * flattened by oneLine and written to err_. Answers are read line by line from in_, and only when
 * the input is interactive; without that, or at the end of the input, each question returns its
 * cautious answer without reading.
 */
#include "cli/TerminalDialogs.h"

#include <cctype>
#include <cstdlib>

namespace cli {

using platform::Answer;
using platform::Buttons;

std::string oneLine(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n' || c == '\r') {
            // A run of line breaks becomes a single blank, and none is added at the start, so
            // "a\r\nb" gives "a b".
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::optional<std::string> TerminalDialogs::readLine() {
    std::string line;
    if (!std::getline(in_, line)) return std::nullopt;
    // Drops a trailing '\r' so that lines ending in CRLF compare like plain ones.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

Answer TerminalDialogs::message(const std::string& text, const std::string& title, Buttons buttons,
                                platform::Icon) {
    ++messages_;
    const std::string heading = oneLine(title);
    err_ << "meterctl: " << (heading.empty() ? "" : heading + ": ") << oneLine(text) << std::endl;
    switch (buttons) {
    case Buttons::Ok:
        return Answer::Ok;
    case Buttons::YesNo:
    case Buttons::YesNoCancel:
        // Empty text makes askYesNo print only its [y/N] prompt after the message line, with No as
        // the default.
        return askYesNo("", "", platform::Icon::Question, Answer::No);
    case Buttons::OkCancel:
    case Buttons::RetryCancel:
        return Answer::Cancel;
    case Buttons::AbortRetryIgnore:
        return Answer::Abort;
    }
    // Reached only for a value outside the enum's listed cases.
    return Answer::Cancel;
}

Answer TerminalDialogs::askYesNo(const std::string& text, const std::string& title, platform::Icon,
                                 Answer defaultAnswer) {
    if (!text.empty()) {
        const std::string heading = oneLine(title);
        err_ << (heading.empty() ? "" : heading + ": ") << oneLine(text);
    }
    // Without a terminal the question line is ended and the answer is No, whatever the default.
    if (!interactive_) {
        err_ << std::endl;
        return Answer::No;
    }
    err_ << (defaultAnswer == Answer::Yes ? " [Y/n] " : " [y/N] ") << std::flush;
    const auto line = readLine();
    if (!line) return Answer::No;
    std::string a;
    // Blanks are dropped and letters lowered, so " Y es" counts as "yes"; any other non-empty text
    // is No.
    for (const char c : *line)
        if (c != ' ') a += char(std::tolower(static_cast<unsigned char>(c)));
    if (a.empty()) return defaultAnswer;
    return (a == "y" || a == "yes") ? Answer::Yes : Answer::No;
}

std::optional<std::string> TerminalDialogs::input(const std::string& prompt,
                                                  const std::string& title,
                                                  const std::string& defaultText) {
    if (!interactive_) return std::nullopt;
    const std::string heading = oneLine(title);
    err_ << (heading.empty() ? "" : heading + ": ") << oneLine(prompt) << " " << std::flush;
    auto line = readLine();
    // An empty line takes the default text; at the end of the input the nullopt passes through
    // unchanged.
    if (line && line->empty()) return defaultText;
    return line;
}

std::optional<std::string> TerminalDialogs::saveFile(const std::string&, const std::string&) {
    return std::nullopt; // every file name comes from the command line
}

int TerminalDialogs::choose(const std::string& text, const std::string& title,
                            const std::vector<std::string>& buttons, int defaultIndex,
                            int escapeIndex) {
    const std::string heading = oneLine(title);
    err_ << "meterctl: " << (heading.empty() ? "" : heading + ": ") << oneLine(text) << std::endl;
    if (!interactive_) return escapeIndex;
    for (std::size_t i = 0; i < buttons.size(); ++i)
        err_ << "  " << i + 1 << ") " << oneLine(buttons[i]) << std::endl;
    // Buttons are shown from 1, so the default index is shown plus one.
    err_ << "choice [" << defaultIndex + 1 << "]: " << std::flush;
    const auto line = readLine();
    if (!line) return escapeIndex;
    if (line->empty()) return defaultIndex;
    // atoi gives 0 for text that is not a number, which falls outside 1..size and selects the
    // escape button.
    const int n = std::atoi(line->c_str());
    return n >= 1 && n <= int(buttons.size()) ? n - 1 : escapeIndex;
}

} // namespace cli
