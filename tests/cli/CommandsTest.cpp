// meterctl's subcommands on fake time against the simulated meter: what
// they send, when they stop, and what they say.

#include "cli/Commands.h"
#include "cli/Output.h"
#include "cli/TerminalDialogs.h"

#include "FakeSession.h"
#include "FullDisk.h"
#include "PassThroughLine.h"
#include "SimMeterPeer.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using namespace session;

namespace {

// Garbles the meter's reply to one command line (without its carriage
// return), as noise on the line does: the reply's first byte becomes `junk`.
class GarbleLine : public PassThroughLine {
  public:
    GarbleLine(FakePeer& inner, std::string line, char junk)
        : PassThroughLine(inner), line_(std::move(line)), junk_(junk) {}
    void fromHost(const std::string& bytes, std::int64_t atUs, int baud, bool rts) override {
        if (bytes == line_ + "\r") armed_ = true;
        inner_.fromHost(bytes, atUs, baud, rts);
    }
    std::string toHost(std::int64_t nowUs) override {
        std::string bytes = inner_.toHost(nowUs);
        if (armed_ && !bytes.empty()) {
            bytes[0] = junk_;
            armed_ = false;
        }
        return bytes;
    }

  private:
    std::string line_;
    char junk_;
    bool armed_ = false;
};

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

// The capture's rows without the header and their CR LF.
std::vector<std::string> rowsOf(const std::string& text) {
    std::vector<std::string> rows;
    std::size_t at = text.find("\r\n");
    EXPECT_EQ(text.substr(0, at), "Time,Reading,Value,Status");
    while (at != std::string::npos && at + 2 < text.size()) {
        const std::size_t end = text.find("\r\n", at + 2);
        rows.push_back(text.substr(at + 2, end - at - 2));
        at = end;
    }
    return rows;
}

TEST_F(CliOnFakes, CaptureReadsOnlyTheEndCharactersAndWritesNothingIntoTheMeter) {
    // Each reading is LF, the number and ETX; its value has eight digits.
    sim::MeterConfig cfg;
    cfg.address = 1;
    cfg.customEndChars = true;
    cfg.tstart = 0x0A;
    cfg.tstop = 0x03;
    cfg.signal.value = 98765431;
    cfg.decimals = 0;
    cfg.width = 9;
    peer.addMeter(cfg);
    EXPECT_EQ(run({"capture", "--count", "4"}), cli::kOk) << err.str();

    const std::vector<std::string> rows = rowsOf(out.str());
    ASSERT_EQ(rows.size(), 4u) << out.str();
    for (const std::string& row : rows)
        EXPECT_EQ(row.substr(23), "+01:00,+98765431,98765431,")
            << "cut at ETX, the value every digit";
    // Only reads before the output starts: no write reaches the meter.
    const std::vector<std::string> heard = peer.commandTexts();
    for (const std::string& line : heard)
        EXPECT_FALSE(line.size() > 2 && line[2] == 'W') << line;
    EXPECT_EQ(heardStartingWith("*1X26D").size(), 1u);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), "*1A1");
}

TEST_F(CliOnFakes, CaptureEndsWhenTheMeterStopsSendingAndStopsItsOutput) {
    struct Case {
        std::vector<std::string> extra;
        std::int64_t limitUs; // after the last reading
        const char* says;
    } cases[] = {
        // Readings every 100 ms: five periods are less than the floor.
        {{}, 2'000'000, "the meter stopped sending: no reading for 2 s"},
        {{"--stall", "0.75"}, 750'000, "the meter stopped sending: no reading for 0.75 s"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.says);
        TerminalSession fs;
        SimMeterPeer p;
        sim::MeterConfig cfg;
        cfg.address = 1;
        sim::Meter& meter = p.addMeter(cfg);
        fs.port.setPeer(&p);
        std::ostringstream o2;
        cli::Streams io2{o2, fs.err, false, false};
        cli::Interrupts ints;
        std::vector<std::string> args = {"capture", "--seconds", "60"};
        args.insert(args.end(), k.extra.begin(), k.extra.end());
        const cli::Options opts = cli::parseArguments(args);
        cli::applyLinkOptions(fs.s, opts);
        cli::Context ctx{fs.s, opts, io2, ints, {}, false};

        // The transmitter dies after ten readings.
        std::int64_t lastRowUs = 0;
        std::size_t rowsSeen = 0;
        fs.pump.onYield = [&] {
            const std::string text = o2.str();
            const auto lines = std::size_t(std::count(text.begin(), text.end(), '\n'));
            const std::size_t n = lines > 0 ? lines - 1 : 0;
            if (n != rowsSeen) lastRowUs = fs.clock.nowUs();
            rowsSeen = n;
            if (n >= 10) meter.faults.silent = true;
        };
        EXPECT_EQ(cli::runSubcommand(ctx), cli::kLinkFailed);
        fs.pump.onYield = nullptr;
        EXPECT_NE(fs.err.str().find(k.says), std::string::npos) << fs.err.str();
        EXPECT_GE(fs.clock.nowUs() - lastRowUs, k.limitUs);
        EXPECT_LT(fs.clock.nowUs() - lastRowUs, k.limitUs + 500'000);
        // The stop command went out all the same.
        ASSERT_FALSE(p.commandTexts().empty());
        EXPECT_EQ(p.commandTexts().back(), "*1A1");
    }
}

// The file is written while the readings come: one that takes nothing ends
// the capture within the second, the meter's output stopped.
TEST_F(CliOnFakes, ACaptureFileThatTakesNothingEndsTheCaptureWithTheMetersOutputStopped) {
    meterAt(1);
    const std::int64_t start = f.clock.nowUs();
    EXPECT_EQ(run({"capture", "--csv", "/dev/full", "--count", "100"}), cli::kFileFault);
    EXPECT_NE(err.str().find("Recording stopped: the readings could not be written to /dev/full"),
              std::string::npos)
        << err.str();
    EXPECT_EQ(err.str().find("100 readings captured"), std::string::npos) << err.str();
    EXPECT_LT(f.clock.nowUs() - start, 8'000'000) << "not after the hundred readings";
    ASSERT_FALSE(peer.commandTexts().empty());
    EXPECT_EQ(peer.commandTexts().back(), "*1A1");
    EXPECT_EQ(out.str(), "");
}

// The disk is full when the file is written: the file already there stays
// byte for byte, and meterctl says why and fails.
TEST_F(CliOnFakes, AFullDiskKeepsTheFileThereAndSaysWhy) {
    meterAt(1);
    const struct {
        const char* file;
        std::vector<std::string> args; // the file's name goes last
        const char* says;
    } cases[] = {
        {"b.NVM", {"backup"}, "Cannot create NVM file "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        FullDisk disk;
        if (!disk.mounted()) GTEST_SKIP() << disk.whyNot();
        const std::string good = "the operator's good file\r\n";
        disk.write(c.file, good);
        disk.fill();
        std::vector<std::string> args = c.args;
        args.push_back(disk.file(c.file));
        err.str("");
        EXPECT_EQ(run(args), cli::kFileFault) << err.str();
        EXPECT_NE(err.str().find(c.says + disk.file(c.file) + ": No space left on device"),
                  std::string::npos)
            << err.str();
        EXPECT_EQ(disk.read(c.file), good);
        EXPECT_EQ(disk.names(), std::vector<std::string>{c.file});
    }
}

TEST_F(CliOnFakes, SendPrintsTheAnswerAsTheConsoleShowsIt) {
    meterAt(1);
    EXPECT_EQ(run({"send", "*1B1"}), cli::kOk);
    EXPECT_EQ(out.str(), "+00012.3\n");
    EXPECT_EQ(heardStartingWith("*1B1").size(), 1u);
}

// At a low rate the 32 wake-up lines take seconds to go out: the wait for
// the meters and each time-out count from the end of what was sent.
TEST_F(CliOnFakes, SurveyAtALowRateFindsTheMetersWithAShortTimeOut) {
    for (const int address : {3, 20}) {
        sim::MeterConfig cfg;
        cfg.address = address;
        cfg.baud = 300;
        peer.addMeter(cfg);
    }
    EXPECT_EQ(run({"survey", "--bus", "rs485", "--baud", "300", "--timeout", "250"}), cli::kOk)
        << err.str();
    EXPECT_EQ(out.str(), "3\tDPM\t40\t300\n20\tDPM\t40\t300\n");
    // The meters had their pause after the last wake-up line had arrived.
    const auto& heard = peer.commands();
    ASSERT_GT(heard.size(), 32u);
    EXPECT_NE(heard[32].text.find("J132"), std::string::npos);
    EXPECT_GE(heard[32].atUs - heard[31].atUs, 500'000);
}

TEST_F(CliOnFakes, SurveySaysWhereTwoMetersAnswerAtOnceAndFailsWhenNobodyAnswers) {
    meterAt(5);
    meterAt(5, 3);
    meterAt(9, 2);
    EXPECT_EQ(run({"survey", "--bus", "rs485", "--timeout", "250", "--addresses", "0-12"}),
              cli::kOk);
    EXPECT_EQ(out.str(), "9\tWeight Meter\t40\t9600\n");
    EXPECT_NE(err.str().find("meterctl: collision at address 5\n"), std::string::npos) << err.str();
    EXPECT_EQ(err.str().find("collision at address 0"), std::string::npos) << err.str();
    EXPECT_EQ(err.str().find("collision at address 9"), std::string::npos) << err.str();

    out.str("");
    err.str("");
    EXPECT_EQ(run({"survey", "--bus", "rs485", "--timeout", "100", "--addresses", "10-12"}),
              cli::kLinkFailed);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str().find("meterctl: no meter answered"), std::string::npos) << err.str();
}

// On a terminal the progress line is wiped before a message, which would
// otherwise stand after it on the same line.
TEST_F(CliOnFakes, AMessageNeverLandsBesideTheProgressLine) {
    meterAt(1);
    cli::StatusOutput status(err.rdbuf());
    std::ostream terminal(&status);
    cli::Streams tty{out, terminal, true, false, &status};
    o = cli::parseArguments({"backup", folder.file("a.NVM"), "--block-pause", "1500"});
    cli::applyLinkOptions(f.s, o);
    cli::Context c{f.s, o, tty, interrupts, {}, false};
    EXPECT_EQ(cli::runSubcommand(c), cli::kOk) << err.str();
    const std::string text = err.str();
    ASSERT_NE(text.find("\rbackup  ("), std::string::npos) << text;
    // A progress text ends "(N s)" and the erase to the end of the line.
    EXPECT_EQ(text.find("s)\033[Kmeterctl"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\033[Kmeterctl: the meter's memory image is in"), std::string::npos)
        << text;
}

// A garbled reply is a failed read: said with its locations, and its cells
// keep no value made of the junk.
TEST_F(CliOnFakes, TablesWithAGarbledReplyFailAndShowNoJunk) {
    meterAt(1);
    GarbleLine noisy(peer, "*1XT3F", 'q');
    f.port.setPeer(&noisy);
    EXPECT_EQ(run({"tables", "main", "--csv"}), cli::kLinkFailed);
    EXPECT_NE(err.str().find("the reply to *1XT3F (locations 23-3F) was not 116 hexadecimal "
                             "digits (it holds the character \"q\"): their cells have no values"),
              std::string::npos)
        << err.str();
    EXPECT_NE(out.str().find("\r\n3FL CALANCG1,\r\n"), std::string::npos) << out.str(); // 23-3F
    EXPECT_EQ(out.str().find("\r\n01L SETPT1,\r\n"), std::string::npos) << out.str();   // 00-22
    EXPECT_EQ(out.str().find('q'), std::string::npos) << out.str();
}

TEST_F(CliOnFakes, SendFailsOnAReplyThatIsNotTheMetersText) {
    struct Case {
        const char* line;
        char junk;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"*1B1", '\xEE',
         "the reply to *1B1 is not text the meter sends (it holds the character "
         "of code EE hex): nothing is printed"},
        {"*1X115", 'q',
         "the reply to *1X115 is not hexadecimal digits (it holds the character "
         "\"q\")"},
        {"*1G134", '+', "the reply to *1G134 is not hexadecimal digits"},
    };
    meterAt(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        out.str("");
        err.str("");
        GarbleLine noisy(peer, c.line, c.junk);
        f.port.setPeer(&noisy);
        EXPECT_EQ(run({"send", c.line}), cli::kLinkFailed);
        EXPECT_EQ(out.str(), "");
        EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
    }
    // Clean replies are printed as before.
    f.port.setPeer(&peer);
    out.str("");
    EXPECT_EQ(run({"send", "*1X115"}), cli::kOk) << err.str();
    EXPECT_NE(out.str().find("15L S/C TYPE"), std::string::npos) << out.str();
}

} // namespace
