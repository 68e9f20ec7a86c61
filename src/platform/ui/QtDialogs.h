/*
 * Qt answers to the Dialogs calls. Every call but chooseOpen blocks in its own dialog until it is
 * answered. chooseOpen returns at once with a handle whose callback runs once. message and
 * askYesNo share show().
 */
#pragma once

#include "platform/Dialogs.h"

class QWidget;

namespace platform {

class QtDialogs : public Dialogs {
  public:
    Answer message(const std::string& text, const std::string& title, Buttons buttons,
                   Icon icon) override;
    Answer askYesNo(const std::string& text, const std::string& title, Icon icon,
                    Answer defaultAnswer) override;
    std::optional<std::string> input(const std::string& prompt, const std::string& title,
                                     const std::string& defaultText) override;
    std::optional<std::string> saveFile(const std::string& title,
                                        const std::string& filter) override;
    void beep() override;
    int choose(const std::string& text, const std::string& title,
               const std::vector<std::string>& buttons, int defaultIndex, int escapeIndex) override;
    std::unique_ptr<OpenQuestion> chooseOpen(const std::string& text, const std::string& title,
                                             const std::vector<std::string>& buttons,
                                             int defaultIndex, int escapeIndex, Icon icon,
                                             std::function<void(int)> answered) override;

  private:
    // With no defaultAnswer, Enter picks the first button of the set.
    Answer show(const std::string& text, const std::string& title, Buttons buttons, Icon icon,
                std::optional<Answer> defaultAnswer);
};

} // namespace platform
