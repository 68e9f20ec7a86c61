#include "FakeDialogs.h"

platform::Answer FakeDialogs::message(const std::string& text, const std::string& title,
                                      platform::Buttons, platform::Icon) {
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
    shown.push_back({"save", "", title});
    lastSaveFilter = filter;
    if (saveNames.empty()) return std::nullopt;
    auto a = saveNames.front();
    saveNames.pop_front();
    return a;
}
