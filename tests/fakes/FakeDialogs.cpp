/*
 * Scripted dialogs: each call records a Shown entry and pops the next scripted reply, or falls
 * back to Ok, a cancel (nullopt) or the default button. With holdQuestions, the pending question's
 * answer callback sits in the shared slot up_. The test through answerQuestion(), the program
 * through the returned handle, or choose()'s own timeout all reach it through answerOnce(), so at
 * most one of them runs it.
 */
#include "FakeDialogs.h"

platform::Answer FakeDialogs::message(const std::string& text, const std::string& title,
                                      platform::Buttons, platform::Icon) {
    // onMessage runs before this box is added to shown.
    if (onMessage) onMessage();
    shown.push_back({"message", text, title});
    if (answers.empty()) return platform::Answer::Ok;
    const auto a = answers.front();
    answers.pop_front();
    return a;
}

std::optional<std::string> FakeDialogs::input(const std::string& prompt, const std::string& title,
                                              const std::string&) {
    shown.push_back({"input", prompt, title});
    if (inputs.empty()) return std::nullopt;
    auto a = inputs.front();
    inputs.pop_front();
    return a;
}

std::optional<std::string> FakeDialogs::saveFile(const std::string& title,
                                                 const std::string& filter) {
    // A save dialog has no text, so its entry records an empty one.
    shown.push_back({"save", "", title});
    lastSaveFilter = filter;
    if (saveNames.empty()) return std::nullopt;
    auto a = saveNames.front();
    saveNames.pop_front();
    return a;
}

namespace {
// Runs the answer once, whoever gives it first.
void answerOnce(const std::shared_ptr<std::function<void(int)>>& slot, int index) {
    // A slot that is null or was already emptied makes a second answer a no-op.
    if (!slot || !*slot) return;
    // The slot is emptied before the callback runs, so the callback can put up a new question or
    // drop its handle without being run twice.
    std::function<void(int)> answered = std::move(*slot);
    *slot = nullptr;
    answered(index);
}

class FakeOpenQuestion : public platform::OpenQuestion {
  public:
    explicit FakeOpenQuestion(std::shared_ptr<std::function<void(int)>> slot)
        : slot_(std::move(slot)) {}
    ~FakeOpenQuestion() override {
        // Once the handle is dropped, answerQuestion() on this slot does nothing.
        if (slot_) *slot_ = nullptr; // the box closes unanswered
    }
    void answer(int index) override {
        const auto slot = slot_; // the handle may be dropped by the answer
        answerOnce(slot, index);
    }

  private:
    std::shared_ptr<std::function<void(int)>> slot_;
};
} // namespace

int FakeDialogs::choose(const std::string& text, const std::string& title,
                        const std::vector<std::string>& buttons, int defaultIndex, int) {
    shown.push_back({"choose", text, title});
    chooseButtons = buttons;
    // Both holdQuestions and modalWait are needed; otherwise the answer comes from the choices
    // script.
    if (holdQuestions && modalWait) {
        auto chosen = std::make_shared<int>(-1);
        // The slot's callback only stores the index; the loop below watches for it.
        up_ = std::make_shared<std::function<void(int)>>([chosen](int i) { *chosen = i; });
        for (int i = 0; *chosen < 0 && i < 100000; ++i)
            modalWait();
        // After a timeout the slot is cleared so that questionUp() turns false.
        if (up_) *up_ = nullptr;
        return *chosen < 0 ? defaultIndex : *chosen;
    }
    if (choices.empty()) return defaultIndex;
    const int c = choices.front();
    choices.pop_front();
    return c;
}

std::unique_ptr<platform::OpenQuestion>
FakeDialogs::chooseOpen(const std::string& text, const std::string& title,
                        const std::vector<std::string>& buttons, int defaultIndex, int escapeIndex,
                        platform::Icon icon, std::function<void(int)> answered) {
    // Without holdQuestions, the base class handles the question.
    if (!holdQuestions)
        return Dialogs::chooseOpen(text, title, buttons, defaultIndex, escapeIndex, icon,
                                   std::move(answered));
    shown.push_back({"choose", text, title});
    chooseButtons = buttons;
    // A new question replaces up_; an earlier handle keeps its own slot, which answerQuestion()
    // can no longer reach.
    up_ = std::make_shared<std::function<void(int)>>(std::move(answered));
    return std::make_unique<FakeOpenQuestion>(up_);
}

void FakeDialogs::answerQuestion(int index) {
    // The copy keeps the slot alive even if the answer replaces up_.
    const auto slot = up_;
    answerOnce(slot, index);
}
