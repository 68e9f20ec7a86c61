#include "platform/QtEventPump.h"

#include "platform/SerialPort.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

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
    const int id = nextId_++;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, id, timer, fn = std::move(fn)]() {
        timers_.erase(id);
        timer->deleteLater();
        fn();
    });
    timers_[id] = timer;
    timer->start(delayMs < 0 ? 0 : delayMs);
    return id;
}

void QtEventPump::cancel(int id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    it->second->stop();
    it->second->deleteLater();
    timers_.erase(it);
}

} // namespace platform
