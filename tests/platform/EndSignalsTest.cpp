// SIGTERM and SIGINT reach the program as calls on its event loop, one a
// signal, instead of ending the process where it stands.

#include "platform/EndSignals.h"

#include "CoreApp.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace {

int runUntil(const int& count, int want) {
    QElapsedTimer t;
    t.start();
    while (count < want && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return count;
}

TEST(EndSignals, EachSignalCallsTheHandlerFromTheEventLoop) {
    coreApp();
    int calls = 0;
    platform::EndSignals endSignals([&calls] { ++calls; });
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_EQ(calls, 0) << "not from inside the signal handler";
    EXPECT_EQ(runUntil(calls, 1), 1);
    ASSERT_EQ(std::raise(SIGINT), 0);
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_EQ(runUntil(calls, 3), 3);
}

} // namespace
