#pragma once

// The life every reading window shares: it owns the window's acquisition
// and its frame throttle, starts the window's readings when it is first
// shown, and ends it the one way, whether by its End button, its close box
// or the main menu closing it: the window stops drawing, the meter's output
// stops, what waits is shown, and the main menu comes back (not while the
// program ends: there is no menu to go back to).

#include "readings/Acquisition.h"
#include "readings/FrameLimiter.h"
#include "session/Session.h"

#include <QObject>
#include <functional>

class QWidget;

namespace readings {

class ReadingWindowLife : public QObject {
  public:
    struct Hooks {
        std::function<void()> showFrame;   // what changed since the last frame, on screen
        std::function<void()> firstShown;  // the window is on screen for the first time
        std::function<void()> stopDrawing; // the window is being left: no more drawing
    };

    // `returnToMenu` shows the main menu window again.
    ReadingWindowLife(QWidget& window, session::Session& s, Variant variant,
                      std::function<void()> returnToMenu, Hooks hooks);

    Acquisition& acquisition() { return acq_; }
    // Asks for a frame: the change is shown now or at the end of this one.
    void frameChanged() { frame_.request(); }
    // Shows what waits for the frame now (before the window is printed).
    void showFrameNow() { frame_.flush(); }

    // End: as the window's End button does it.
    void end();

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void closing();

    QWidget& window_;
    session::Session& s_;
    std::function<void()> returnToMenu_;
    Hooks hooks_;
    Acquisition acq_;
    FrameLimiter frame_;
    bool started_ = false;
    bool leaving_ = false;
};

} // namespace readings
