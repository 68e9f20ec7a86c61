#pragma once

// A session on fake time with the simulated meter streaming at the far end,
// and a stand-in for the main menu window, for the reading windows' tests.

#include "FakeSession.h"
#include "SimMeterPeer.h"
#include "TestApp.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline std::uint32_t background(const QWidget* w) {
    return w->palette().color(QPalette::Window).rgb() & 0xFFFFFF;
}

class ReadingWindowTest : public ::testing::Test {
  protected:
    FakeSession f;
    SimMeterPeer peer;
    QWidget* menuWindow = nullptr; // stands in for the main menu window
    int returnsToMenu = 0;

    void SetUp() override {
        testApp();
        menuWindow = new QWidget;
    }
    void TearDown() override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete menuWindow;
    }

    // The main menu as the reading windows see it.
    std::function<void()> returnToMenu() {
        return [this] {
            ++returnsToMenu;
            menuWindow->show();
        };
    }

    // A meter at address 0, 9600 baud, with the link open.
    sim::Meter& connect(sim::MeterConfig cfg = {}) {
        sim::Meter& m = peer.addMeter(cfg);
        openLink();
        f.port.setPeer(&peer);
        f.s.meter.setFamily(session::familyOf(cfg.family));
        return m;
    }
    // The link open with nothing at the far end (bytes come from a script).
    void openLink() {
        f.port.open(1, "9600,n,8,1");
        f.s.link.CharTime = 1;
        f.s.meter.MeterAddr = "0";
        f.s.meter.setFamily(session::Family::Dpm);
        f.s.meter.MeterVersion = 0x40;
    }

    // What the meter heard, without the asterisk and address.
    std::vector<std::string> heard() const {
        std::vector<std::string> out;
        for (const std::string& t : peer.commandTexts())
            out.push_back(t.substr(2));
        return out;
    }
    // The command lines written to the port, without their carriage returns.
    std::vector<std::string> written() const {
        std::vector<std::string> out;
        for (const auto& w : f.port.writes) {
            std::string line = w.bytes;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            out.push_back(line);
        }
        return out;
    }

    void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};
