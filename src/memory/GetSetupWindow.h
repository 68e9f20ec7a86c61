#pragma once

// Get Setup shown on the main menu window: its status label, its hourglass
// and its menu entries.

#include "memory/GetSetup.h"

#include <functional>
#include <string>

class QLabel;
class QWidget;

class GetSetupOnWindow : public GetSetupView {
  public:
    using MenuSwitch = std::function<void(const std::string& objectName, bool on)>;
    GetSetupOnWindow(QLabel* lblGPText, QWidget* window, MenuSwitch setMenuEnabled)
        : label_(lblGPText), window_(window), setMenuEnabled_(std::move(setMenuEnabled)) {}

    void showStatus(const std::string& caption, std::uint32_t colour) override;
    void setBusy(bool busy) override;
    void enableMenu(const std::string& objectName) override;

  private:
    QLabel* label_;
    QWidget* window_;
    MenuSwitch setMenuEnabled_;
};
