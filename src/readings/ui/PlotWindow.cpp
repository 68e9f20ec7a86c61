/*
 * Supplies the plot layout to PictureWindow and drives a PlotTrace drawn on the shared canvas. OK
 * calls startRun, which reads the scale from the three boxes and starts the trace. Each reading
 * then goes through onReading to the trace, and its outcome pauses the acquisition at a sweep's
 * end or stops the loop on a reading without a value. Pause and Continue pause and resume the
 * sweep at the clock's time. Continue after a finished sweep clears the canvas and starts a new
 * sweep with the kept scale and decimals.
 */
#include "readings/ui/PlotWindow.h"

#include "readings/ReadingFormat.h"

#include <QLineEdit>
#include <QPushButton>

namespace readings {

using session::Session;

namespace {

// Places in twips for the plot window. The third entry is the total plot time, and the buttons
// follow the order PictureWindowLayout gives, Print first and End last.
const PictureWindowLayout kLayout = {
    "frmPlot",
    "PLOT",
    75,
    0,
    9240,
    6375,
    {kPlotLeft, kPlotTop, kPlotRight, kPlotBottom},
    "lblHorzTime",
    "Total Plot Time (Secs)",
    {2760, 2025, 2280, 240},
    "txtHorzTime",
    {{750, 6375, 1215, 315},
     {2175, 6375, 1245, 300},
     {3600, 6375, 1170, 300},
     {4950, 6375, 1245, 300},
     {6375, 6375, 1170, 300},
     {7725, 6375, 1170, 300}},
};

// The box text as Latin-1 bytes, with the length taken from the byte array.
std::string text(const QLineEdit* box) {
    const QByteArray b = box->text().toLatin1();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

} // namespace

// trace_ is built after the PictureWindow base, so canvas() already exists for it.
PlotWindow::PlotWindow(Session& s, platform::Printer& printer, std::function<void()> returnToMenu,
                       QWidget* parent)
    : PictureWindow(s, printer, std::move(returnToMenu), readings::Variant::Plot, kLayout, parent),
      trace_(canvas()) {
    lblHorzTime = lblThird;
    txtHorzTime = txtThird;
}

void PlotWindow::startRun() {
    stopped_ = false;
    // decimals_ is kept so that the next sweep in continueRun restarts with the same count.
    decimals_ = readings::scaleDecimals(text(txtMidVal), text(txtSmallVal));
    trace_.start(plotScaleFromTexts(text(txtMidVal), text(txtSmallVal), text(txtHorzTime)),
                 decimals_);
}

void PlotWindow::onReading(const std::string& reading) {
    switch (trace_.reading(reading, s_.clock.nowMs())) {
    case PlotTrace::Outcome::Drawn:
        break;
    case PlotTrace::Outcome::SweepEnded:
        // The point is drawn; the plot waits for Continue.
        acquisition().pause();
        // The focus goes to Continue, the button that starts the next sweep.
        cmdContinue->setFocus(Qt::OtherFocusReason);
        break;
    case PlotTrace::Outcome::NoValue:
        // The trace stays as it is; New Scale and OK start again.
        stopped_ = true;
        acquisition().stopLoop();
        break;
    }
}

void PlotWindow::pauseRun() {
    // The sweep is paused at the current clock reading; continueRun resumes it at the clock
    // reading of that moment.
    trace_.sweep().pause(s_.clock.nowMs());
}

void PlotWindow::continueRun() {
    if (trace_.sweep().sweepDone()) {
        // The next sweep, with the same scale, on a fresh frame.
        canvas().clear();
        acquisition().startLoop();
        trace_.start(trace_.scale(), decimals_);
        return;
    }
    trace_.sweep().resume(s_.clock.nowMs());
}

} // namespace readings
