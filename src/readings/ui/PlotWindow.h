#pragma once

// The Plot window: the meter's readings as a trace against time, one sweep
// across the time axis after another, around a mid-scale value the operator
// chooses. At the end of a sweep the plot pauses; Continue starts the next
// sweep on a fresh frame.

#include "readings/PlotDrawing.h"
#include "readings/ui/PictureWindow.h"

namespace readings {

class PlotWindow : public PictureWindow {
  public:
    PlotWindow(session::Session& s, platform::Printer& printer, std::function<void()> returnToMenu,
               QWidget* parent = nullptr);

    PlotTrace& trace() { return trace_; }
    // The sweep has passed the end of the time axis.
    bool SweepDone() { return trace_.sweep().sweepDone(); }
    // A reading without a number ended the plot.
    bool stopped() const { return stopped_; }

    QLabel* lblHorzTime;
    QLineEdit* txtHorzTime;

  protected:
    void startRun() override;
    void onReading(const std::string& text) override;
    void pauseRun() override;
    void continueRun() override;

  private:
    PlotTrace trace_;
    int decimals_ = 0;
    bool stopped_ = false;
};

} // namespace readings
