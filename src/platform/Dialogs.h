#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class Icon { None, Critical, Question, Exclamation, Information };
enum class Answer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

// A question left standing on screen (Dialogs::chooseOpen). Dropping the
// handle closes the box unanswered.
class OpenQuestion {
  public:
    virtual ~OpenQuestion() = default;
    // Closes the box as though the operator had chosen `index`: its answer
    // runs now. Nothing once the question has been answered.
    virtual void answer(int index) = 0;
};

// Boxes that stop and ask the operator. Texts are Latin-1 bytes.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    virtual Answer message(const std::string& text, const std::string& title,
                           Buttons buttons = Buttons::Ok, Icon icon = Icon::None) = 0;
    // A question with Yes and No buttons; Enter answers `defaultAnswer`.
    virtual Answer askYesNo(const std::string& text, const std::string& title, Icon icon,
                            Answer defaultAnswer) {
        (void)defaultAnswer;
        return message(text, title, Buttons::YesNo, icon);
    }
    // Empty optional when the operator cancels.
    virtual std::optional<std::string> input(const std::string& prompt, const std::string& title,
                                             const std::string& defaultText = {}) = 0;
    // Empty optional when the operator cancels. `filter` as "Bitmap (*.bmp)".
    virtual std::optional<std::string> saveFile(const std::string& title,
                                                const std::string& filter) = 0;
    virtual void beep() = 0;
    // A question whose buttons say what each answer does (captions are
    // Latin-1 bytes); returns the index of the one chosen. Enter answers
    // `defaultIndex`; Escape or the close box answers `escapeIndex`.
    virtual int choose(const std::string& text, const std::string& title,
                       const std::vector<std::string>& buttons, int defaultIndex,
                       int escapeIndex) = 0;
    // The same question without holding up what is under way: it returns
    // at once, the box stays up (the operator can do nothing else) while
    // the program's waits and transfers go on, and `answered` runs from the
    // event loop with the index chosen. The handle may be dropped from
    // within `answered`. Here the question is asked in turn through
    // choose() and answered before this returns (a terminal has no box to
    // leave standing), with no handle.
    virtual std::unique_ptr<OpenQuestion> chooseOpen(const std::string& text,
                                                     const std::string& title,
                                                     const std::vector<std::string>& buttons,
                                                     int defaultIndex, int escapeIndex, Icon icon,
                                                     std::function<void(int)> answered) {
        (void)icon;
        const int chosen = choose(text, title, buttons, defaultIndex, escapeIndex);
        if (answered) answered(chosen);
        return nullptr;
    }
};

} // namespace platform
