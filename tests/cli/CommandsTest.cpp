// meterctl's subcommands on fake time against the simulated meter: what
// they send, when they stop, and what they say.

#include "cli/Commands.h"
#include "cli/TerminalDialogs.h"

#include "FakeSession.h"
#include "SimMeterPeer.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

// A session on fake time whose boxes go to `err`, as meterctl's do.
struct TerminalSession {
    FakeClock clock;
    FakeEventPump pump{clock};
    FakeSerialPort port{clock};
    std::ostringstream err;
    std::istringstream in;
    cli::TerminalDialogs dialogs{err, in, false};
    Session s{port, clock, pump, dialogs};
};

struct CliOnFakes : ::testing::Test {
    TerminalSession f;
    SimMeterPeer peer{sim::BusMode::Rs485Full};
    TempFolder folder;
    std::ostringstream out;
    std::ostringstream& err = f.err;
    cli::Streams io{out, err, false, false};
    cli::Interrupts interrupts;
    cli::Options o;

    void SetUp() override { f.port.setPeer(&peer); }

    sim::Meter& meterAt(int address, int family = 1) {
        sim::MeterConfig cfg;
        cfg.family = family;
        cfg.address = address;
        return peer.addMeter(cfg);
    }
    int run(const std::vector<std::string>& args) {
        o = cli::parseArguments(args);
        cli::applyLinkOptions(f.s, o);
        cli::Context c{f.s, o, io, interrupts, {}, false};
        return cli::runSubcommand(c);
    }
    std::vector<std::string> heardStartingWith(const std::string& prefix) const {
        std::vector<std::string> lines;
        for (const std::string& l : peer.commandTexts())
            if (l.rfind(prefix, 0) == 0) lines.push_back(l);
        return lines;
    }
    std::string image() {
        std::string text;
        for (int i = 0; i < 4; ++i)
            text += std::string(128, "0123"[i]) + "\r\n";
        return text + std::string(132, 'A') + "\r\n";
    }
};

TEST_F(CliOnFakes, SurveyFindsEachMeterOnTheBusOnceWithinTheTimeOut) {
    meterAt(3);
    meterAt(7, 3);
    meterAt(20, 2);
    const std::int64_t start = f.clock.nowUs();
    EXPECT_EQ(run({"survey", "--bus", "rs485", "--timeout", "250"}), cli::kOk);
    EXPECT_EQ(out.str(), "3\tDPM\t40\t9600\n7\tCounter\t50\t9600\n20\tWeight Meter\t40\t9600\n");

    // Every address was woken and asked for its address byte, once.
    const auto asked = heardStartingWith("*");
    for (int a = 0; a <= 31; ++a) {
        const std::string c(1, a < 10 ? char('0' + a) : char('A' + a - 10));
        EXPECT_EQ(std::count(asked.begin(), asked.end(), "***************" + c + "A1"), 1) << a;
        EXPECT_EQ(std::count(asked.begin(), asked.end(), "*" + c + "J132"), 1) << a;
    }
    // 29 silent addresses at a quarter of a second, not two seconds, each.
    const std::int64_t tookUs = f.clock.nowUs() - start;
    EXPECT_GT(tookUs, 29 * 250'000);
    EXPECT_LT(tookUs, 15'000'000);
    EXPECT_FALSE(f.port.isOpen());
}

TEST_F(CliOnFakes, AProgressLineOnlyWhereStandardErrorIsATerminal) {
    meterAt(3);
    EXPECT_EQ(run({"survey", "--bus", "rs485", "--timeout", "250", "--addresses", "0-9"}),
              cli::kOk);
    EXPECT_EQ(err.str().find('\r'), std::string::npos) << err.str();

    err.str("");
    io.errIsTerminal = true;
    EXPECT_EQ(run({"survey", "--bus", "rs485", "--timeout", "250", "--addresses", "0-9"}),
              cli::kOk);
    EXPECT_NE(err.str().find("\rsurvey: 9600 baud, address "), std::string::npos) << err.str();
    // Wiped when the work is done.
    EXPECT_EQ(err.str().substr(err.str().size() - 4), "\r\033[K");
    EXPECT_EQ(out.str(), "3\tDPM\t40\t9600\n3\tDPM\t40\t9600\n");
}

TEST_F(CliOnFakes, SurveyAtEveryRateFindsTheMeterAtItsOwn) {
    sim::MeterConfig cfg;
    cfg.address = 4;
    cfg.baud = 2400;
    peer.addMeter(cfg);
    EXPECT_EQ(run({"survey", "--baud", "all", "--addresses", "4", "--timeout", "100", "--json"}),
              cli::kOk);
    EXPECT_NE(out.str().find("\"address\": 4"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("\"baud\": 2400"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("\"baud\": 9600"), std::string::npos) << out.str();
}

TEST_F(CliOnFakes, RestoreRefusesAMalformedFileBeforeTheLinkIsOpened) {
    meterAt(1);
    const std::string bad = image().replace(300, 1, "G"); // a letter in block 3
    folder.write("bad.NVM", bad);
    EXPECT_EQ(run({"restore", folder.file("bad.NVM"), "--yes"}), cli::kFileFault);
    EXPECT_TRUE(peer.commandTexts().empty());
    EXPECT_TRUE(f.port.opens.empty());
    EXPECT_NE(err.str().find("line 3 holds the character \"G\""), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("Nothing was sent to the meter."), std::string::npos);
}

TEST_F(CliOnFakes, RestoreWithoutATerminalNeedsYes) {
    meterAt(1);
    folder.write("good.NVM", image());
    EXPECT_EQ(run({"restore", folder.file("good.NVM")}), cli::kUsage);
    EXPECT_TRUE(peer.commandTexts().empty());
    EXPECT_NE(err.str().find("give --yes"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("usage: meterctl restore"), std::string::npos);
}

// Ctrl-C pressed while block `pressDuring` (1-5) goes out, `presses` times
// a second apart.
struct StopCase {
    int pressDuring;
    int presses;
    int blocksSent;
    const char* says;
};

TEST_F(CliOnFakes, CtrlCDuringRestoreFinishesTheBlockAndItsPauseOrStopsAtOnce) {
    const std::vector<StopCase> cases = {
        {2, 1, 2, "stopped: 2 of 5 blocks written"},
        {4, 1, 4, "stopped: 4 of 5 blocks written"},
        // Block 2 went out on the wire before the second press: it counts.
        {2, 2, 2, "stopped at once: 2 of 5 blocks written"},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.says);
        TerminalSession fs;
        SimMeterPeer p;
        sim::MeterConfig cfg;
        cfg.address = 1;
        p.addMeter(cfg);
        fs.port.setPeer(&p);
        folder.write("good.NVM", image());
        std::ostringstream o2;
        std::ostringstream& e2 = fs.err;
        cli::Streams io2{o2, e2, false, false};
        cli::Interrupts ints;
        const cli::Options opts =
            cli::parseArguments({"restore", folder.file("good.NVM"), "--yes"});
        cli::applyLinkOptions(fs.s, opts);
        cli::Context ctx{fs.s, opts, io2, ints, {}, false};

        // The presses come from the event loop, as the signals' do.
        std::int64_t blockAtUs = -1;
        fs.pump.onYield = [&] {
            if (blockAtUs >= 0) return;
            int writes = 0;
            for (const auto& l : p.commandTexts())
                if (l.rfind("*1W", 0) == 0) ++writes;
            if (writes != c.pressDuring) return;
            blockAtUs = fs.clock.nowUs();
            ints.press();
            if (c.presses == 2) fs.pump.schedule(1000, [&] { ints.press(); });
        };
        EXPECT_EQ(cli::runSubcommand(ctx), cli::kInterrupted);
        fs.pump.onYield = nullptr;

        std::vector<std::string> written;
        for (const auto& l : p.commandTexts())
            if (l.rfind("*1W", 0) == 0) written.push_back(l);
        EXPECT_EQ(int(written.size()), c.blocksSent);
        EXPECT_NE(e2.str().find(c.says), std::string::npos) << e2.str();
        if (c.presses == 1) {
            // The last block's pause ran whole before the link closed.
            EXPECT_GE(fs.clock.nowUs() - blockAtUs, 4'000'000);
            EXPECT_NE(e2.str().find("Ctrl-C again within 2 s stops at once"), std::string::npos);
        } else {
            EXPECT_LT(fs.clock.nowUs() - blockAtUs, 4'000'000);
        }
    }
}

TEST_F(CliOnFakes, AnUnansweredIdentificationIsAFailedLinkSaidAsEstablishSaysIt) {
    meterAt(5);
    EXPECT_EQ(run({"identify", "--address", "6", "--bus", "rs485", "--timeout", "100"}),
              cli::kLinkFailed);
    EXPECT_NE(err.str().find("Communication Failed - Port 2 failed at Baud = 9600, Address = 6"),
              std::string::npos)
        << err.str();
    EXPECT_EQ(out.str(), "");

    f.port.missingPorts = {2};
    err.str("");
    EXPECT_EQ(run({"identify"}), cli::kLinkFailed);
    EXPECT_NE(err.str().find("the port cannot be opened"), std::string::npos) << err.str();
}

TEST_F(CliOnFakes, IdentifiesOneMeterOfAHalfDuplexBusByItsAddress) {
    peer.setHalfDuplex(true);
    meterAt(2);
    meterAt(9, 3);
    EXPECT_EQ(run({"identify", "--bus", "rs485-half", "--address", "9", "--json"}), cli::kOk)
        << err.str();
    EXPECT_EQ(out.str(), "{\"address\": 9, \"family\": \"Counter\", \"familyCode\": 3, "
                         "\"version\": \"50\", \"boardClass\": null, \"vfCurve\": true, "
                         "\"port\": \"2\", \"baud\": 9600}\n");
    // Only meter 9 was asked; every line went out with RTS up, and RTS
    // fell after it for the answer.
    EXPECT_EQ(heardStartingWith("*2").size(), 0u);
    EXPECT_EQ(heardStartingWith("*9X16D").size(), 1u);
    for (const auto& w : f.port.writes)
        EXPECT_TRUE(w.rts) << w.bytes;
    EXPECT_GE(f.port.rtsChanges.size(), 2 * f.port.writes.size());
}

TEST_F(CliOnFakes, SendPrintsTheAnswerAsTheConsoleShowsIt) {
    meterAt(1);
    EXPECT_EQ(run({"send", "*1B1"}), cli::kOk);
    EXPECT_EQ(out.str(), "+00012.3\n");
    EXPECT_EQ(heardStartingWith("*1B1").size(), 1u);
}

} // namespace
