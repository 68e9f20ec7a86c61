/*
 * Wraps a QThread started at once; destruction waits, so a running QThread is never destroyed.
 */
#include "platform/EventThread.h"

#include <QThread>

namespace platform {

EventThread::EventThread(std::function<void()> body) : thread_(QThread::create(std::move(body))) {
    thread_->start();
}

EventThread::~EventThread() {
    wait();
}

void EventThread::wait() {
    thread_->wait();
}

} // namespace platform
