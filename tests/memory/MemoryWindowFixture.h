#pragma once

// A session on fake time with the simulated meter at the far end, and the
// main menu's status label, for the memory windows' tests.

#include "MemoryLineFixture.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>

inline QApplication& testApp() {
    static int argc = 1;
    static char name[] = "memory_test";
    static char* argv[] = {name, nullptr};
    // Made once and never destroyed: Qt's own statics outlive the test program's.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class MemoryWindowTest : public MemoryLineTest {
  protected:
    QWidget* menuWindow = nullptr; // stands in for the main menu window
    QLabel* lblGPText = nullptr;

    void SetUp() override {
        testApp();
        menuWindow = new QWidget;
        lblGPText = new QLabel(menuWindow);
        lblGPText->hide();
    }
    void TearDown() override { delete menuWindow; }

    std::uint32_t labelColour() const {
        return lblGPText->palette().color(QPalette::Window).rgb() & 0xFFFFFF;
    }
};
