#pragma once

// The Graph window: the meter's readings counted into 31 bins around a
// mid-scale value and drawn as a histogram that grows as they come; the
// count axis doubles when a bar would pass its top. Readings beyond the
// bins blink an arrow at that end of the bin axis.

#include "readings/GraphDrawing.h"
#include "readings/ui/PictureWindow.h"

namespace readings {

class GraphWindow : public PictureWindow {
  public:
    GraphWindow(session::Session& s, platform::Printer& printer, std::function<void()> returnToMenu,
                QWidget* parent = nullptr);

    GraphView& graph() { return graph_; }

    QLabel* lblVertScale;
    QLineEdit* txtVertScale;

  protected:
    void startRun() override;
    void onReading(const std::string& text) override;
    void pauseRun() override;
    void stopRun() override;

  private:
    GraphView graph_;
};

} // namespace readings
