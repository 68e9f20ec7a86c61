#pragma once

// A session on fake time with the simulated meter at the far end, and the
// main menu's status label, for the memory windows' tests.

#include "MemoryLineFixture.h"
#include "TestApp.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>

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
