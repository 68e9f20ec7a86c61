#pragma once

#include "platform/Dialogs.h"
#include "platform/Printer.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Boxes answered from a script; every box shown is recorded.
class FakeDialogs : public platform::Dialogs {
  public:
    struct Shown {
        std::string kind; // "message", "input", "save", "choose"
        std::string text;
        std::string title;
    };

    std::deque<platform::Answer> answers;             // for message(); Ok when empty
    std::deque<std::optional<std::string>> inputs;    // for input(); cancel when empty
    std::deque<std::optional<std::string>> saveNames; // for saveFile(); cancel when empty
    std::vector<Shown> shown;
    std::string lastSaveFilter;                  // the filter of the last saveFile()
    std::vector<platform::Answer> yesNoDefaults; // the default of each Yes/No question
    int beeps = 0;
    // Called as each message box (Yes/No questions too) comes up, before it
    // is answered: a test notes there what the program had done by then.
    std::function<void()> onMessage;

    platform::Answer message(const std::string& text, const std::string& title, platform::Buttons,
                             platform::Icon) override;
    platform::Answer askYesNo(const std::string& text, const std::string& title,
                              platform::Icon icon, platform::Answer defaultAnswer) override {
        yesNoDefaults.push_back(defaultAnswer);
        return message(text, title, platform::Buttons::YesNo, icon);
    }
    std::optional<std::string> input(const std::string& prompt, const std::string& title,
                                     const std::string&) override;
    std::optional<std::string> saveFile(const std::string& title, const std::string&) override;
    void beep() override { ++beeps; }
    std::deque<int> choices; // for choose(); the default button when empty
    int choose(const std::string& text, const std::string& title,
               const std::vector<std::string>& buttons, int defaultIndex, int) override;
    std::vector<std::string> chooseButtons; // the buttons of the last choose()

    // With holdQuestions, a question stays up (questionUp()) until
    // answerQuestion(), e.g. from a callback scheduled on the fake clock.
    // choose() then waits like a modal box, calling `modalWait` (which
    // should let fake time pass) until it is answered, or answers the
    // default after 100000 calls; chooseOpen() returns at once and the
    // program may also answer it or drop it. Without holdQuestions both
    // answer at once from `choices`.
    bool holdQuestions = false;
    std::function<void()> modalWait;
    std::unique_ptr<platform::OpenQuestion>
    chooseOpen(const std::string& text, const std::string& title,
               const std::vector<std::string>& buttons, int defaultIndex, int escapeIndex,
               platform::Icon icon, std::function<void(int)> answered) override;
    bool questionUp() const { return up_ && *up_; }
    void answerQuestion(int index);

  private:
    std::shared_ptr<std::function<void(int)>> up_; // the answer of the question up
};

class FakePrinter : public platform::Printer {
  public:
    std::vector<QImage> printed;
    bool fail = false;
    platform::PrintResult printImage(const QImage& image, const std::string&) override {
        if (fail) return platform::PrintResult::Failed;
        printed.push_back(image);
        return platform::PrintResult::Printed;
    }
    std::string errorText() const override { return fail ? "no printer" : ""; }
};
