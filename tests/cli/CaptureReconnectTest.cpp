// meterctl capture when the port is lost under it, on fake time against the
// simulated meter: what the meter hears after the loss, the rows that mark
// the gap, what standard error says, and when and how the capture ends.

#include "cli/Commands.h"

#include "FakeSession.h"
#include "SimMeterPeer.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>

using namespace session;

namespace {

using Lines = std::vector<std::string>;

constexpr std::int64_t kS = 1'000'000;
// The port is pulled out at this fake time, some twenty readings into the
// capture (identification and the end characters' read come first).
constexpr std::int64_t kLossUs = 4 * kS;

const std::string kLost = "meterctl: link lost (The device was removed.); reconnecting\n";
const std::string kRefused = "Com 2 cannot be opened: Port 2 cannot be opened.";
// Closing the link leaves the line this long, as the program does.
constexpr std::int64_t kClosingUs = 200'000;

// What one capture run left.
struct CaptureRun {
    int code = -1;
    std::string err;
    Lines statuses;             // Status of each row, "" for a reading, in order
    Lines heardAtLoss;          // what the meter behind the port heard after the loss
    Lines heardByOther;         // what the other meter heard, when one took the port
    std::int64_t startedUs = 0; // when the meter heard the first start command
    std::int64_t endUs = 0;
};

// A DPM at address 1 streaming readings every 100 ms on a fake port that
// is pulled out at kLossUs.
struct LostPortCapture {
    FakeSession fs;
    FakeClock& clock = fs.clock;
    FakeEventPump& pump = fs.pump;
    FakeSerialPort& port = fs.port;
    Session& s = fs.s;
    std::ostringstream err;
    SimMeterPeer meter{sim::BusMode::Rs485Full};
    SimMeterPeer other{sim::BusMode::Rs485Full};
    TempFolder folder;

    LostPortCapture() {
        sim::MeterConfig cfg;
        cfg.address = 1;
        meter.addMeter(cfg);
        port.setPeer(&meter);
    }
    ~LostPortCapture() { port.setPeer(nullptr); }

    // Runs meterctl with `args`; the port opens again `backAfterUs` after
    // the loss (-1: never), with a meter of `otherFamily` behind it instead
    // when that is not 0; Ctrl-C comes `pressAfterUs` after the loss (-1:
    // none).
    CaptureRun run(const Lines& args, std::int64_t backAfterUs, int otherFamily = 0,
                   std::int64_t pressAfterUs = -1) {
        std::ostringstream out;
        cli::Streams io{out, err, false, false};
        cli::Interrupts interrupts;
        const cli::Options o = cli::parseArguments(args);
        cli::applyLinkOptions(s, o);
        cli::Context c{s, o, io, interrupts, {}, false};
        // As meterctl's own port reports a device that went away.
        port.setFaultHandler([&](const std::string& why) {
            c.portLost = why;
            pump.wakeUp();
        });
        std::size_t heardBefore = 0;
        clock.schedule(kLossUs, [&] {
            heardBefore = meter.commands().size();
            port.failAllOpens = true;
            port.pullOut();
        });
        if (backAfterUs >= 0)
            clock.schedule(kLossUs + backAfterUs, [&] {
                port.failAllOpens = false;
                if (otherFamily != 0) {
                    sim::MeterConfig cfg;
                    cfg.family = otherFamily;
                    cfg.address = 1;
                    other.addMeter(cfg);
                    port.setPeer(&other);
                }
            });
        if (pressAfterUs >= 0) clock.schedule(kLossUs + pressAfterUs, [&] { interrupts.press(); });

        CaptureRun r;
        r.code = cli::runSubcommand(c);
        r.endUs = clock.nowUs();
        r.err = err.str();
        const std::string csv = o.csvFile.empty() ? out.str() : folder.read("log.csv");
        std::istringstream rows(csv);
        std::string row;
        std::getline(rows, row);
        EXPECT_EQ(row, "Time,Reading,Value,Status\r");
        while (std::getline(rows, row)) {
            EXPECT_EQ(row.back(), '\r') << "every row ends in CR LF";
            row.pop_back();
            r.statuses.push_back(row.substr(row.rfind(',') + 1));
        }
        for (const sim::HeardLine& l : meter.commands())
            if (l.text == "*1A0") {
                r.startedUs = l.atUs;
                break;
            }
        const Lines heard = meter.commandTexts();
        r.heardAtLoss.assign(heard.begin() + std::ptrdiff_t(heardBefore), heard.end());
        r.heardByOther = other.commandTexts();
        return r;
    }
};

// The statuses of `before` readings, the marks, then `after` readings.
Lines statuses(int before, const Lines& marks, int after) {
    Lines out(std::size_t(before), "");
    out.insert(out.end(), marks.begin(), marks.end());
    out.insert(out.end(), std::size_t(after), "");
    return out;
}

std::string attempt(int n, const std::string& next) {
    return "meterctl: reconnect attempt " + std::to_string(n) + " failed: " + kRefused +
           " (next in " + next + " s)\n";
}

// Each case differs from the others only in the options given and in when
// (and whether) the port comes back, with which meter behind it.
TEST(CaptureAfterALostPort, GoesOnWithTheSameMeterAndEndsWithAnyOther) {
    const Lines back = {"link lost", "link back"};
    // Identification, then the output started again and, at the count, stopped.
    const Lines resumed = {"***************0A1", "*0J132", "*1X16D", "*1A0", "*1A1"};
    const std::string backAtThird =
        kLost + attempt(1, "0.5") + attempt(2, "1") + "meterctl: link back after 3 attempts\n";
    const Lines gaveUp = {"link lost", "gave up"};
    struct Case {
        const char* what;
        Lines args;
        std::int64_t backAfterUs; // -1: never
        int otherFamily;          // another meter behind the port: its family
        std::int64_t pressAfterUs;
        int code;
        Lines marks;
        // What the meter behind the port heard from the loss on.
        Lines heard;
        std::string saysAfterLoss;    // standard error from the loss to the count
        std::int64_t endsAfterLossUs; // -1: when the readings are counted
    } cases[] = {
        {"back at the third attempt",
         {"capture", "--count", "40"},
         1 * kS,
         0,
         -1,
         cli::kOk,
         back,
         resumed,
         backAtThird,
         -1},
        {"without reconnecting",
         {"capture", "--count", "40", "--no-reconnect"},
         0,
         0,
         -1,
         cli::kLinkFailed,
         {},
         {},
         "meterctl: the port was lost: The device was removed.\n",
         0},
        {"never back, given up after 10 s",
         {"capture", "--count", "40", "--give-up-after", "10"},
         -1,
         0,
         -1,
         cli::kLinkFailed,
         gaveUp,
         {},
         kLost + attempt(1, "0.5") + attempt(2, "1") + attempt(3, "2") + attempt(4, "4") +
             attempt(5, "2.5") +
             "meterctl: gave up reconnecting to Com 2 after 6 attempts: " + kRefused + "\n",
         10 * kS},
        {"Ctrl-C in a pause",
         {"capture", "--count", "40"},
         -1,
         0,
         2 * kS,
         cli::kLinkFailed,
         gaveUp,
         {},
         kLost + attempt(1, "0.5") + attempt(2, "1") + attempt(3, "2") +
             "meterctl: reconnecting to Com 2 was cancelled: not resumed\n",
         2 * kS},
        {"the capture's time up in a pause",
         {"capture", "--seconds", "5"},
         -1,
         0,
         -1,
         cli::kLinkFailed,
         gaveUp,
         {},
         kLost + attempt(1, "0.5") + attempt(2, "1") + attempt(3, "2") +
             "meterctl: reconnecting to Com 2 was cancelled: not resumed\n",
         -1},
        {"another meter behind the port",
         {"capture", "--count", "40"},
         1 * kS,
         3,
         -1,
         cli::kLinkFailed,
         {"link lost", "other meter"},
         {},
         kLost + attempt(1, "0.5") + attempt(2, "1") +
             "meterctl: the meter on Com 2 is now a counter at address 1, not the DPM at "
             "address 1: not resumed\n",
         -1},
    };
    // Each on standard output and into a file: the same rows either way.
    for (int run = 0; run < 2 * int(std::size(cases)); ++run) {
        const Case& k = cases[run / 2];
        const bool toFile = run % 2 == 1;
        SCOPED_TRACE(std::string(k.what) + (toFile ? ", into a file" : ""));
        LostPortCapture bench;
        Lines args = k.args;
        if (toFile) args.insert(args.end(), {"--csv", bench.folder.file("log.csv")});
        const CaptureRun r = bench.run(args, k.backAfterUs, k.otherFamily, k.pressAfterUs);
        EXPECT_EQ(r.code, k.code) << r.err;

        // Every reading before the loss, the marks, and (when the link
        // came back) the rest of the count after them.
        int before = 0;
        while (before < int(r.statuses.size()) && r.statuses[std::size_t(before)].empty())
            ++before;
        EXPECT_GT(before, 10);
        const int after = k.code == cli::kOk ? 40 - before : 0;
        EXPECT_EQ(r.statuses, statuses(before, k.marks, after));

        const std::string counted =
            "meterctl: " + std::to_string(before + after) + " readings captured\n";
        const std::size_t from = r.err.find("meterctl: link lost");
        const std::size_t lossAt =
            from != std::string::npos ? from : r.err.find("meterctl: the port was lost");
        ASSERT_NE(lossAt, std::string::npos) << r.err;
        EXPECT_EQ(r.err.substr(lossAt), k.saysAfterLoss + counted);

        if (k.otherFamily != 0) {
            // Identification and nothing else: no output started or stopped.
            EXPECT_EQ(r.heardByOther, (Lines{"***************0A1", "*0J132", "*1X16D", "*1G12D"}));
            EXPECT_TRUE(r.heardAtLoss.empty());
        } else {
            EXPECT_EQ(r.heardAtLoss, k.heard);
        }
        if (k.endsAfterLossUs >= 0) {
            EXPECT_EQ(r.endUs - kClosingUs - kLossUs, k.endsAfterLossUs);
        }
        if (args[1] == "--seconds") {
            // At the capture's end, not at a later attempt.
            EXPECT_NEAR(double(r.endUs - kClosingUs - r.startedUs), 5.0 * kS, 20'000);
        }
        EXPECT_FALSE(bench.port.isOpen());
    }
}

} // namespace
