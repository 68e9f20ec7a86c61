#include "platform/QtEventPump.h"

#include "platform/SerialPort.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimerEvent>

#include <algorithm>

namespace platform {

void QtEventPump::yieldOnce() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtEventPump::sleepWhileQuitting(std::int64_t deadlineUs) {
    const std::int64_t remainingUs = deadlineUs - clock_.nowUs();
    if (remainingUs > 0)
        QThread::usleep(static_cast<unsigned long>(std::min<std::int64_t>(remainingUs, 10'000)));
}

void QtEventPump::waitUntil(std::int64_t deadlineUs, SerialPort* port) {
    if (port && (!port->isOpen() || port->bytesWaiting() > 0)) return;
    const std::int64_t remainingUs = deadlineUs - clock_.nowUs();
    if (remainingUs <= 0) return;
    if (quitting_) {
        sleepWhileQuitting(deadlineUs);
        return;
    }

    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The timer has millisecond steps; round up so the wait is never short,
    // the caller's loop takes care of the rest.
    timer.start(static_cast<int>((remainingUs + 999) / 1000));
    const int subscription = port ? port->onDataReady([&loop] { loop.quit(); }) : 0;
    // -1: the application has been told to quit, and no nested loop runs
    // any more.
    waiting_.push_back(&loop);
    const int result = loop.exec();
    waiting_.pop_back();
    if (port) port->removeDataReady(subscription);
    if (result == -1) {
        quitting_ = true;
        sleepWhileQuitting(deadlineUs);
    }
}

void QtEventPump::wakeUp() {
    for (QEventLoop* loop : waiting_)
        loop->quit();
}

int QtEventPump::schedule(int delayMs, std::function<void()> fn) {
    const int qtTimer = startTimer(delayMs < 0 ? 0 : delayMs, Qt::PreciseTimer);
    if (qtTimer == 0) return 0;
    const int id = nextId_++;
    scheduled_.emplace(id, Scheduled{qtTimer, std::move(fn)});
    byQtTimer_.emplace(qtTimer, id);
    return id;
}

void QtEventPump::cancel(int id) {
    auto it = scheduled_.find(id);
    if (it == scheduled_.end()) return;
    killTimer(it->second.qtTimer);
    byQtTimer_.erase(it->second.qtTimer);
    scheduled_.erase(it);
}

void QtEventPump::timerEvent(QTimerEvent* e) {
    auto byQt = byQtTimer_.find(e->timerId());
    if (byQt == byQtTimer_.end()) return;
    auto it = scheduled_.find(byQt->second);
    killTimer(e->timerId());
    byQtTimer_.erase(byQt);
    if (it == scheduled_.end()) return;
    // Once: gone before it runs, so it may schedule or cancel freely.
    const std::function<void()> fn = std::move(it->second.fn);
    scheduled_.erase(it);
    fn();
}

} // namespace platform
