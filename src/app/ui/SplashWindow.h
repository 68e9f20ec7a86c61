#pragma once

// The splash window: shown at start-up until the operator clicks or presses
// a key, or 4.5 seconds pass; then it hands over to the communications
// windows.

#include "session/Session.h"

#include <QWidget>
#include <functional>

class QLabel;

namespace app {

class Shape;

class SplashWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kTimer1IntervalMs = 4500;

    // `handOver` shows the next window (the bus-type question).
    SplashWindow(session::Session& s, std::function<void()> handOver, QWidget* parent = nullptr);
    ~SplashWindow() override;

    // Shows the splash and starts Timer1; the splash ends at the latest one
    // interval from here, whenever the window system gets round to
    // activating it.
    void start();

    bool splashDone() const { return SplashDone; }
    bool timer1Running() const { return timer1Id_ != 0; }

    QLabel* lblQuorin;
    QLabel* lblRuvozezazev;
    QLabel* lblInc;
    QLabel* lblAppSoft;
    QLabel* lblCopyR;
    QLabel* lblRev;
    Shape* shpOuter;
    Shape* shpInner;

  protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    // SplashDone = 1: show the next window and close the splash. Only the
    // first of click, key and timer acts.
    void endSplash();
    void stopTimer1();

    session::Session& s_;
    std::function<void()> handOver_;
    bool SplashDone = false;
    int timer1Id_ = 0;
};

} // namespace app
