/*
 * Sets up the shared picture window for the Graph variant with its own layout, treats the layout's
 * third label and box as the vertical scale, and drives a GraphView that draws into the base
 * window's canvas and uses the session's pump. Starting a run reads the scale from three text
 * boxes, each reading goes to the view, and pausing and stopping both stop it.
 */
#include "readings/ui/GraphWindow.h"

#include "readings/ReadingFormat.h"

#include <QLineEdit>

namespace readings {

using session::Session;

namespace {

const PictureWindowLayout kLayout = {
    "frmGRAPH",
    "GRAPH",
    75,
    120,
    9240,
    6135,
    {kGraphLeft, kGraphTop, kGraphRight, kGraphBottom},
    "lblVertScale",
    "Initial Vertical Scale",
    {3000, 2040, 2115, 240},
    "txtVertScale",
    {{675, 6375, 1140, 315},
     {2025, 6375, 1245, 300},
     {3450, 6375, 1245, 300},
     {4875, 6375, 1245, 300},
     {6300, 6375, 1245, 300},
     {7725, 6375, 1245, 300}},
};

std::string text(const QLineEdit* box) {
    // Each character becomes one byte, the form the scale parsers take.
    const QByteArray b = box->text().toLatin1();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

} // namespace

GraphWindow::GraphWindow(Session& s, platform::Printer& printer, std::function<void()> returnToMenu,
                         QWidget* parent)
    : PictureWindow(s, printer, std::move(returnToMenu), readings::Variant::Graph, kLayout, parent),
      graph_(canvas(), s.pump) {
    lblVertScale = lblThird;
    txtVertScale = txtThird;
}

void GraphWindow::startRun() {
    graph_.start(graphScaleFromTexts(text(txtMidVal), text(txtSmallVal), text(txtVertScale)),
                 readings::scaleDecimals(text(txtMidVal), text(txtSmallVal)));
}

void GraphWindow::onReading(const std::string& reading) {
    graph_.reading(reading);
}

void GraphWindow::pauseRun() {
    // Paused, the picture stands still: no arrow blinks on.
    graph_.stop();
}

void GraphWindow::stopRun() {
    graph_.stop();
}

} // namespace readings
