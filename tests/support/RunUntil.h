#pragma once

// The event loop run in real time, for the tests that go through a real
// pseudo-terminal or socket.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

inline void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done`, for at most `limitMs` (a hang guard far
// above the time the event takes); false when it never came.
inline bool runUntil(const std::function<bool()>& done, int limitMs = 10'000) {
    QElapsedTimer took;
    took.start();
    while (!done()) {
        if (took.elapsed() >= limitMs) return false;
        runFor(10);
    }
    return true;
}
