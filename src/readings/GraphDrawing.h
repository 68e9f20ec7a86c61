#pragma once

// What the Graph window draws, in graph units, on a UnitCanvas: the axes,
// the value and count labels, the bars and the blinking range arrows. Needs
// no window: the canvas is a picture in memory, and the arrows blink on the
// event pump's timers.

#include "platform/EventPump.h"
#include "readings/Histogram.h"
#include "readings/UnitCanvas.h"

#include <string>
#include <vector>

namespace readings {

// The seven value labels under bins 0, 5, ... 30, in the scale format. A
// label too long for its place (a typed 1e308 has 309 digits) is written
// "1E+308", with the digits the value holds.
std::vector<std::string> graphValueLabels(const GraphScaleEntry& entry, int decimals);
// The six count labels, 0 to the top of the axis, multiples of the rounded
// step, whole numbers of any size (too long for their place, as above).
std::vector<std::string> graphCountLabels(const Histogram& h);

class GraphView {
  public:
    // How often an arrow may change while out-of-range readings keep coming:
    // slow readings flip it one by one, fast ones make it blink at this pace.
    // Flipped at every reading, an arrow fed 200 readings a second would
    // change faster than the screen is repainted (25 times a second) and
    // show whichever state a repaint happened to catch: steady, gone or
    // flickering at random. Half a second is a blink the eye reads.
    static constexpr int kBlinkMs = 500;

    GraphView(UnitCanvas& canvas, platform::EventPump& pump);
    ~GraphView();
    GraphView(const GraphView&) = delete;
    GraphView& operator=(const GraphView&) = delete;

    // Counts from zero under `entry`: axes, ticks, labels on the canvas as
    // it is.
    void start(const GraphScaleEntry& entry, int decimals);
    // One reading (text without its end character).
    Histogram::Outcome reading(const std::string& text);
    // No more blinking (the window pauses, stops or closes): a flip still
    // due is dropped; the arrows stay as they are on the picture.
    void stop();

    const Histogram& histogram() const { return h_; }

    // Graph units of the pieces, for whoever checks the picture.
    static double barLeft(int bin) { return 30.0 * bin + 20; }
    static double barRight(int bin) { return 30.0 * bin + 40; }

  private:
    struct Arrow {
        double left;
        const char* text;
        bool under;
        int timer = 0;      // a blink is due while this runs
        bool again = false; // an out-of-range reading came since the last change
        bool inked = false; // printed and not erased since
    };

    void drawAxes(int decimals);
    void drawCountScale();
    void drawBar(int bin);
    void outOfRange(Arrow& a);
    void flip(Arrow& a);
    void blinkDue(Arrow& a);
    void eraseArrow(Arrow& a);

    UnitCanvas& c_;
    platform::EventPump& pump_;
    Histogram h_;
    Arrow under_{-10, "<-", true};
    Arrow over_{950, "->", false};
};

} // namespace readings
