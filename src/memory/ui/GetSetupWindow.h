#pragma once

// Get Setup shown on the main menu window: its status label, its hourglass,
// and what it reached (the window decides which entries that makes available).

#include "memory/GetSetup.h"

#include <functional>
#include <string>

class QLabel;
class QWidget;

namespace memory {

class GetSetupOnWindow : public GetSetupView {
  public:
    using Reached = std::function<void(session::Milestone)>;
    GetSetupOnWindow(QLabel* lblGPText, QWidget* window, Reached reached)
        : label_(lblGPText), window_(window), reached_(std::move(reached)) {}

    void showStatus(const std::string& caption, std::uint32_t colour) override;
    void setBusy(bool busy) override;
    void reached(session::Milestone milestone) override;

  private:
    QLabel* label_;
    QWidget* window_;
    Reached reached_;
};

} // namespace memory
