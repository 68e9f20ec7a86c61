#pragma once

// A session on fake time with the simulated meter at the far end, and the
// main menu's status label, for the memory windows' tests.

#include "FakeSession.h"
#include "SimMeterPeer.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

inline QApplication& testApp() {
    static int argc = 1;
    static char name[] = "memory_test";
    static char* argv[] = {name, nullptr};
    // Made once and never destroyed: Qt's own statics outlive the test program's.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Loses the commands named in `lose` on their way to the meter (the meter
// never hears them), passing everything else through.
class LossyLine : public FakePeer {
  public:
    explicit LossyLine(FakePeer& inner) : inner_(inner) {}
    std::set<std::string> lose;
    void fromHost(const std::string& bytes, std::int64_t atUs, int baud, bool rts) override {
        std::string line = bytes;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (lose.count(line)) return;
        inner_.fromHost(bytes, atUs, baud, rts);
    }
    std::string toHost(std::int64_t nowUs) override { return inner_.toHost(nowUs); }
    std::optional<std::int64_t> nextToHostUs(std::int64_t nowUs) override {
        return inner_.nextToHostUs(nowUs);
    }

  private:
    FakePeer& inner_;
};

inline std::string hex4(unsigned v) {
    char b[5];
    std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
    return b;
}
inline std::string hex2of(unsigned v) {
    return hex4(v).substr(2);
}

class MemoryWindowTest : public ::testing::Test {
  protected:
    FakeSession f;
    SimMeterPeer peer;
    LossyLine line{peer};
    QWidget* menuWindow = nullptr; // stands in for the main menu window
    QLabel* lblGPText = nullptr;

    void SetUp() override {
        testApp();
        menuWindow = new QWidget;
        lblGPText = new QLabel(menuWindow);
        lblGPText->hide();
    }
    void TearDown() override { delete menuWindow; }

    // A meter of the family at address 0, 9600 baud, with the link open.
    sim::Meter& connect(int family, int boardClass = 1) {
        sim::MeterConfig cfg;
        cfg.family = family;
        cfg.boardClass = boardClass;
        sim::Meter& m = peer.addMeter(cfg);
        f.port.open(1, "9600,n,8,1");
        f.port.setPeer(&line);
        f.s.link.CharTime = 1;
        f.s.meter.MeterAddr = "0";
        f.s.meter.MeterType = static_cast<std::int16_t>(family);
        static const char* const names[] = {"", " DPM", " Weight Meter", " Counter"};
        f.s.meter.MeterTypeName = names[family];
        return m;
    }

    // What the meter heard, without the asterisk and address.
    std::vector<std::string> heard() const {
        std::vector<std::string> out;
        for (const std::string& t : peer.commandTexts())
            out.push_back(t.substr(2));
        return out;
    }
    // When the meter heard the n-th command.
    std::int64_t heardAtUs(size_t n) const { return peer.commands().at(n).atUs; }

    std::uint32_t labelColour() const {
        return lblGPText->palette().color(QPalette::Window).rgb() & 0xFFFFFF;
    }
};
