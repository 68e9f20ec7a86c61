#pragma once

// The life every reading window shares: it owns the window's acquisition
// and its frame throttle, starts the window's readings when it is first
// shown, and ends it the one way, whether by its End button, its close box
// or the main menu closing it: the window stops drawing, the meter's output
// stops, what waits is shown, and the main menu comes back (not while the
// program ends: there is no menu to go back to).
//
// A port lost under the window (unless the operator turned reconnecting
// off) does not end it: the window keeps what it shows, its caption says
// "Link lost: reconnecting (attempt N)...", and when the same meter answers
// again its output starts again and the readings go on where they were.
// End or the close box cancels the reconnecting and goes back to the menu
// at once; another meter behind the port is named in a message and the
// window goes back to the menu. The traffic record and a recording mark
// the loss, each attempt and the return.

#include "readings/Acquisition.h"
#include "readings/FrameLimiter.h"
#include "session/Session.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>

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
    ~ReadingWindowLife() override;

    Acquisition& acquisition() { return acq_; }
    // Asks for a frame: the change is shown now or at the end of this one.
    void frameChanged() { frame_.request(); }
    // Shows what waits for the frame now (before the window is printed).
    void showFrameNow() { frame_.flush(); }

    // End: as the window's End button does it.
    void end();

    // The link is being brought back after its port was lost.
    bool reconnecting() const { return reconnectTimer_ != 0 || run_ != nullptr; }

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    struct Run {
        bool cancel = false;
    };

    void closing();
    // The window takes a lost port over: it reconnects by itself.
    bool takesLoss() const;
    void portLost();
    void bringLinkBack();
    // End or close while reconnecting: the routine stops at once.
    void abandonReconnecting();
    void releaseLossHook();

    QWidget& window_;
    session::Session& s_;
    std::function<void()> returnToMenu_;
    Hooks hooks_;
    Acquisition acq_;
    FrameLimiter frame_;
    bool started_ = false;
    bool leaving_ = false;
    bool lossHook_ = false;  // the session's resumesAfterLoss is ours
    int reconnectTimer_ = 0; // the loss is noticed; the routine starts from the event loop
    std::shared_ptr<Run> run_;
    QString title_; // the window's own caption, while it tells of the lost link
};

} // namespace readings
