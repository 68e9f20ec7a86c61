#pragma once

// A session on fake time with the simulated meter at the far end, behind a
// line that can lose commands or add junk. No windows.

#include "FakeSession.h"
#include "Hex.h"
#include "LineFaults.h"
#include "SimMeterPeer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline std::string hex2of(unsigned v) {
    return hex4(v).substr(2);
}

class MemoryLineTest : public ::testing::Test {
  protected:
    FakeSession f;
    SimMeterPeer peer;
    JunkLine junk{peer};
    LossyLine line{junk};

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
        f.s.meter.setFamily(session::familyOf(family));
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
    // What the program wrote, line by line, without the carriage return.
    std::vector<std::string> written() const {
        std::vector<std::string> out;
        for (const auto& w : f.port.writes)
            out.push_back(lineOf(w.bytes));
        return out;
    }
};
