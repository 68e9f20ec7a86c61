#pragma once

#include "platform/Clock.h"
#include "platform/EventPump.h"

#include <QObject>
#include <QTimer>
#include <map>
#include <vector>

class QEventLoop;

namespace platform {

// Waits on the Qt event loop: a precise timer for the deadline and the
// port's own notification for data, so a waiting program sleeps.
class QtEventPump : public QObject, public EventPump {
    Q_OBJECT
  public:
    explicit QtEventPump(Clock& clock, QObject* parent = nullptr)
        : QObject(parent), clock_(clock) {}
    void yieldOnce() override;
    void waitUntil(std::int64_t deadlineUs, SerialPort* port) override;
    int schedule(int delayMs, std::function<void()> fn) override;
    void cancel(int id) override;
    bool quitting() const override { return quitting_; }
    void wakeUp() override;

  protected:
    void timerEvent(QTimerEvent* e) override;

  private:
    // Once the application quits, a nested event loop returns at once;
    // waits then sleep in short steps instead (nothing spins).
    void sleepWhileQuitting(std::int64_t deadlineUs);

    Clock& clock_;
    bool quitting_ = false;
    std::vector<QEventLoop*> waiting_; // the nested waits in progress, innermost last
    // Scheduled calls run from timers of this object's own (no timer object
    // made and deleted for each: the readings re-arm one at every arrival).
    // Ids are our own and never reused, so a stale cancel harms nothing.
    struct Scheduled {
        int qtTimer;
        std::function<void()> fn;
    };
    std::map<int, Scheduled> scheduled_;
    std::map<int, int> byQtTimer_; // Qt's timer id -> our id
    int nextId_ = 1;
};

} // namespace platform
