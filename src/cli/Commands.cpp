#include "cli/Commands.h"

#include "cli/ImageCompare.h"
#include "cli/Output.h"
#include "console/ConsoleProcedures.h"
#include "console/ConsoleView.h"
#include "link/Identify.h"
#include "link/Protocol.h"
#include "link/Transport.h"
#include "memory/MapBuilders.h"
#include "memory/MemoryReader.h"
#include "memory/TablePlans.h"
#include "nvmfiles/NvmFiles.h"
#include "platform/OutputFile.h"
#include "platform/PortTargets.h"
#include "platform/TextFiles.h"
#include "readings/Acquisition.h"
#include "readings/ReadingFormat.h"
#include "readings/ReadingRecorder.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iomanip>
#include <map>
#include <optional>
#include <sstream>

namespace cli {

namespace {

constexpr std::int64_t kSecondUs = 1'000'000;
// A second Ctrl-C this soon after the first stops a restore at once.
constexpr std::int64_t kSecondPressUs = 2 * kSecondUs;

void say(Context& c, const std::string& text) {
    c.io.err << "meterctl: " << text << std::endl;
}

// A line on standard error that tells how work of more than a second is
// going, redrawn in place; only on a terminal, gone when the work is.
class ProgressLine {
  public:
    ProgressLine(Context& c, std::string label)
        : c_(c), label_(std::move(label)), startUs_(c.s.clock.nowUs()) {
        if (c_.io.errIsTerminal) tick();
    }
    ~ProgressLine() {
        if (timer_) c_.s.pump.cancel(timer_);
        if (!shown_) return;
        if (c_.io.status)
            c_.io.status->wipeProgress();
        else
            c_.io.err << "\r\033[K" << std::flush;
    }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void set(const std::string& detail) {
        detail_ = detail;
        draw();
    }

  private:
    void tick() {
        timer_ = c_.s.pump.schedule(1000, [this] {
            timer_ = 0;
            draw();
            tick();
        });
    }
    void draw() {
        if (!c_.io.errIsTerminal) return;
        const std::int64_t elapsed = c_.s.clock.nowUs() - startUs_;
        if (elapsed < kSecondUs) return;
        shown_ = true;
        const std::string text = label_ + (detail_.empty() ? "" : ": " + detail_) + "  (" +
                                 std::to_string(elapsed / kSecondUs) + " s)";
        if (c_.io.status)
            c_.io.status->showProgress(text);
        else
            c_.io.err << "\r" << text << "\033[K" << std::flush;
    }

    Context& c_;
    std::string label_;
    std::string detail_;
    std::int64_t startUs_;
    int timer_ = 0;
    bool shown_ = false;
};

std::string baudText(const Session& s) {
    return s.settings.usableBaud();
}

// "Port 2 failed at Baud = 9600, Address = 5", as the Establish window says it.
std::string failedAt(Context& c) {
    std::string t =
        "Communication Failed - Port " + portText(c.o) + " failed at Baud = " + baudText(c.s);
    if (c.s.meter.MultiDrop) t += ", Address = " + c.s.meter.MeterAddrShown;
    return t;
}

// Ctrl-C, unless the subcommand says otherwise: the exchange under way
// unwinds at once and the run ends.
void interruptAtOnce(Context& c) {
    c.interrupts.setHandler([&c] {
        c.interrupted = true;
        endLink(c.s);
    });
}

// Opens the link and identifies the meter, as Establish does for one port
// and rate. 0, or the exit code with the reason told.
int openMeter(Context& c) {
    auto& s = c.s;
    OpenAndIdentify(s);
    if (c.interrupted) return kInterrupted;
    if (s.meter.PortFail) {
        say(c, failedAt(c) + ": the port cannot be opened (" + s.LinkPort.errorText() + ")");
        return kLinkFailed;
    }
    if (s.link.CommFail) {
        // A lost port is told once, as the link closes.
        if (c.portLost.empty()) say(c, failedAt(c) + ": no meter answered");
        return kLinkFailed;
    }
    return kOk;
}

// Closes the link (sending what is owed to the meter) and settles the exit
// code: a port lost under the work is a failed link, whatever came before.
int finish(Context& c, int code) {
    CloseLink(c.s);
    if (!c.portLost.empty()) {
        say(c, "the port was lost: " + c.portLost);
        return kLinkFailed;
    }
    if (c.interrupted && code == kOk) return kInterrupted;
    return code;
}

MeterIdentity identityOf(Context& c) {
    const auto& m = c.s.meter;
    MeterIdentity id;
    id.address = m.MeterAddrNum;
    std::string name = m.MeterTypeName;
    name.erase(0, name.find_first_not_of(' '));
    id.family = name;
    id.familyCode = m.MeterType;
    id.version = m.MeterVersion;
    if (m.family() == Family::Counter) id.vfCurve = m.HasVFCurve;
    id.port = portText(c.o);
    id.baud = baudText(c.s);
    return id;
}

// The memory-image commands go to address 1 whatever the meter's address,
// as the program sends them: say so when the meter found is elsewhere.
void noteImageAddress(Context& c) {
    if (c.s.meter.MeterAddrNum != 1)
        say(c, "note: the memory-image commands go to address 1; the meter identified is at "
               "address " +
                   std::to_string(c.s.meter.MeterAddrNum));
}

int exitFor(nvmfiles::ImageOutcome outcome) {
    switch (outcome) {
    case nvmfiles::ImageOutcome::Done:
        return kOk;
    case nvmfiles::ImageOutcome::FileFault:
        return kFileFault;
    case nvmfiles::ImageOutcome::LinkFault:
        return kLinkFailed;
    case nvmfiles::ImageOutcome::Stopped:
        return kInterrupted;
    }
    return kLinkFailed;
}

// The console's output, kept to be printed once the line is done.
class LineView : public ConsoleView {
  public:
    explicit LineView(Session& s) : s_(s) {}
    void setSendColour(std::uint32_t) override {}
    void setReceiveColour(std::uint32_t) override {}
    void setValueText(const std::string& text) override { value = text; }
    void setValueCaption(const std::string& text) override { caption = text; }
    void focusCommand() override {}
    void clearHelp() override { help.clear(); }
    void printHelp(const std::string& line) override { help.push_back(line); }
    void setTableColour(std::uint32_t) override {}
    CellTable& showTable() override {
        // A G, R or X line asks for its table once the reply is in, before
        // anything else is asked (a DPM's names ask for its input board).
        if (!tableReply) tableReply = s_.link.RcvStr;
        return table;
    }
    void tableWritten() override { written = true; }
    void showHeldRam() override { held = heldRamTable(s_); }
    void noteGarbledTable(const std::string&) override {} // judged once the line is done

    std::string value;
    std::string caption;
    std::vector<std::string> help;
    CellTable table;
    bool written = false;
    std::optional<CellTable> held;
    std::optional<std::string> tableReply; // the reply a table was made of

  private:
    Session& s_;
};

// Why the reply to any other hand-typed line is not text a meter sends
// (printable characters); empty when it is.
std::string textReplyFault(const std::string& reply) {
    for (const char ch : reply) {
        const auto code = static_cast<unsigned char>(ch);
        if (code < 0x20 || code > 0x7E) return "holds " + characterText(ch);
    }
    return {};
}

} // namespace

void applyLinkOptions(Session& s, const Options& o) {
    s.settings.ComPort = std::int16_t(o.devicePath.empty() ? o.port : 0);
    s.settings.BaudIdx = o.baudIdx == 7 ? std::int16_t(5) : o.baudIdx;
    s.link.HalfDuplex = o.bus == BusKind::Rs485Half;
    s.meter.MultiDrop = o.address != 0;
    if (o.address != 0) {
        const AddressForms f = addressForms(o.address);
        s.meter.MeterAddrNum = f.number;
        s.meter.MeterAddr = f.command;
        s.meter.MeterAddrShown = f.shown;
    }
    s.link.ReplyTimeoutUs = o.timeoutMs * 1000;
    s.files.BlockPauseMs = o.blockPauseMs;
}

std::string portText(const Options& o) {
    return o.devicePath.empty() ? std::to_string(o.port) : o.devicePath;
}

int runPorts(Context& c) {
    std::vector<PortEntry> ports;
    for (const platform::ListedPort& p : platform::listPorts(c.o.portsFolder))
        ports.push_back(PortEntry{p.number, p.device, p.present});
    c.io.out << (c.o.json ? portsJson(ports) : portsText(ports)) << std::flush;
    return kOk;
}

int runIdentify(Context& c) {
    interruptAtOnce(c);
    if (const int code = openMeter(c)) return finish(c, code);
    MeterIdentity id = identityOf(c);
    const Family f = c.s.meter.family();
    if (f == Family::Dpm || f == Family::WeightMeter) id.boardClass = readBoardClass(c.s, f);
    c.io.out << (c.o.json ? identityJson(id) + "\n" : identityText(id)) << std::flush;
    return finish(c, kOk);
}

int runSurvey(Context& c) {
    auto& s = c.s;
    interruptAtOnce(c);
    std::vector<int> addresses = c.o.addresses;
    if (addresses.empty())
        for (int a = 0; a <= 31; ++a)
            addresses.push_back(a);
    std::vector<std::int16_t> rates;
    if (c.o.baudIdx == 7)
        for (int i = 6; i >= 0; --i)
            rates.push_back(std::int16_t(i));
    else
        rates.push_back(c.o.baudIdx);

    ProgressLine progress(c, "survey");
    std::vector<MeterIdentity> found;
    int collisions = 0;
    s.meter.MultiDrop = true;
    for (const std::int16_t rate : rates) {
        s.settings.BaudIdx = rate;
        if (!openPort(s, true)) {
            say(c, failedAt(c) + ": the port cannot be opened (" + s.LinkPort.errorText() + ")");
            return finish(c, kLinkFailed);
        }
        s.LinkPort.setDtr(true);
        // Every address is woken first, then waited for once: the wait is
        // the meter's, not the address's, and starts when the last wake-up
        // line has left the line (at a low rate all of them take seconds).
        std::size_t wakeUpChars = 0;
        for (const int a : addresses) {
            s.meter.MeterAddr = addressForms(a).command;
            sendWakeUp(s);
            wakeUpChars += s.link.SendStr.size() + s.link.TermChar.size();
        }
        WaitMs(s, std::int32_t((lineTimeUs(s, wakeUpChars) + 999) / 1000) + kWakeUpPauseMs);
        // The time-out given is the meter's to answer in: it counts from the
        // end of each question on the line, which at a low rate is long
        // after it was written.
        s.link.ReplyTimeoutUs = c.o.timeoutMs * 1000 + lineTimeUs(s, commandLine(s, "J132").size() +
                                                                         s.link.TermChar.size());
        for (std::size_t i = 0; i < addresses.size(); ++i) {
            if (c.interrupted || lineGone(s)) break;
            const int a = addresses[i];
            progress.set(baudText(s) + " baud, address " + std::to_string(a) + " (" +
                         std::to_string(i + 1) + " of " + std::to_string(addresses.size()) + ")");
            const AddressForms f = addressForms(a);
            s.meter.MeterAddrNum = f.number;
            s.meter.MeterAddr = f.command;
            s.meter.MeterAddrShown = f.shown;
            s.meter.MeterType = 0;
            s.meter.MeterTypeName.clear();
            s.meter.MeterVersion = 0;
            s.meter.HasVFCurve = false;
            const std::string question = commandLine(s, "J132");
            identifyAwake(s);
            // Every meter answers address 0 as well: there only a meter that
            // gives 0 as its own address counts, so none is listed twice.
            // Elsewhere an answer that names another address, or is no
            // address at all, is two meters answering at once.
            const bool garbled =
                s.meter.MeterAddrNum != a ||
                (s.link.CommFail && s.link.SendStr == question && !s.link.RcvStr.empty());
            if (a != 0 && garbled) {
                ++collisions;
                say(c, "collision at address " + std::to_string(a));
            }
            if (s.link.CommFail || s.meter.MeterAddrNum != a) continue;
            const MeterIdentity id = identityOf(c);
            found.push_back(id);
            if (!c.o.json) c.io.out << surveyLine(id) << std::flush;
        }
        if (c.interrupted || lineGone(s)) break;
    }
    if (c.o.json) c.io.out << surveyJson(found) << std::flush;
    if (found.empty() && !c.interrupted) {
        if (collisions == 0) say(c, "no meter answered");
        return finish(c, kLinkFailed);
    }
    return finish(c, kOk);
}

int runBackup(Context& c) {
    interruptAtOnce(c);
    if (const int code = openMeter(c)) return finish(c, code);
    noteImageAddress(c);
    ProgressLine progress(c, "backup");
    const nvmfiles::ImageOutcome outcome = nvmfiles::meterToFileOutcome(c.s, c.o.file);
    if (outcome == nvmfiles::ImageOutcome::Done)
        say(c, "the meter's memory image is in " +
                   nvmfiles::formFileName(c.o.file, nvmfiles::kMeterToFile));
    return finish(c, exitFor(outcome));
}

int runRestore(Context& c) {
    auto& s = c.s;
    // The file is checked whole before the link is even opened.
    const auto blocks = nvmfiles::readNvmFile(s, c.o.file);
    if (!blocks) return kFileFault;
    const std::string name = nvmfiles::formFileName(c.o.file, nvmfiles::kFileToMeter);
    if (!c.o.yes) {
        if (!c.io.inIsTerminal) {
            say(c, "restore writes into the meter: give --yes when standard input is not a "
                   "terminal. Nothing was sent.");
            c.io.err << usageLine(Sub::Restore) << std::endl;
            return kUsage;
        }
        const platform::Answer a =
            s.dialogs.askYesNo("Write " + name + " into the meter on port " + portText(c.o) + "?",
                               "restore", platform::Icon::Question, platform::Answer::No);
        if (a != platform::Answer::Yes) {
            say(c, "nothing was sent");
            return kDiffers;
        }
    }

    // Ctrl-C: the block under way and its pause finish, then it stops; a
    // second one soon after stops at once.
    bool stopAfterBlock = false;
    bool stoppedAtOnce = false;
    std::int64_t firstPressUs = 0;
    c.interrupts.setHandler([&] {
        const std::int64_t now = s.clock.nowUs();
        c.interrupted = true;
        if (stopAfterBlock && now - firstPressUs <= kSecondPressUs) {
            stoppedAtOnce = true;
            endLink(s);
            return;
        }
        if (!stopAfterBlock) {
            if (!s.files.transferring) {
                endLink(s); // nothing written yet: nothing to finish
                return;
            }
            say(c, "stopping after the block under way and its pause (Ctrl-C again within 2 s "
                   "stops at once)");
        }
        stopAfterBlock = true;
        firstPressUs = now;
    });

    if (const int code = openMeter(c)) return finish(c, code);
    noteImageAddress(c);
    int written = 0;
    ProgressLine progress(c, "restore");
    progress.set("block 1 of 5");
    nvmfiles::TransferSteps steps;
    steps.blockDone = [&](int n) {
        written = n;
        if (n < 5) progress.set("block " + std::to_string(n + 1) + " of 5");
    };
    steps.stopRequested = [&] { return stopAfterBlock; };
    s.files.NvmBlock = *blocks;
    const bool whole = nvmfiles::SendNVMData(s, steps) && written == 5;
    if (whole) {
        say(c, name + " is written into the meter (5 blocks)");
        return finish(c, kOk);
    }
    if (!c.portLost.empty()) {
        say(c, std::to_string(written) + " of 5 blocks were written: the meter holds part of "
                                         "the image");
        return finish(c, kLinkFailed);
    }
    if (stoppedAtOnce)
        say(c, "stopped at once: " + std::to_string(written) +
                   " of 5 blocks written; the block under way may be incomplete and the meter "
                   "holds part of the image");
    else
        say(c, "stopped: " + std::to_string(written) +
                   " of 5 blocks written; the meter holds part of the image");
    return finish(c, kInterrupted);
}

int runCompare(Context& c) {
    auto& s = c.s;
    interruptAtOnce(c);
    const auto file = nvmfiles::readNvmFile(s, c.o.file);
    if (!file) return kFileFault;
    if (const int code = openMeter(c)) return finish(c, code);
    noteImageAddress(c);
    Image meter;
    int failed = 0;
    {
        ProgressLine progress(c, "compare: reading the meter");
        failed = nvmfiles::GetNVMData(s, meter);
    }
    if (failed != 0) {
        if (c.interrupted) return finish(c, kInterrupted);
        say(c, "Block " + std::to_string(failed) + " of 5 (*" + nvmfiles::kFileAddress +
                   nvmfiles::kNvmBlocks[std::size_t(failed - 1)].readCmd +
                   ") did not come back from the meter whole" +
                   (s.link.CommFail ? " (no answer)" : ""));
        return finish(c, kLinkFailed);
    }
    const std::vector<Difference> d = compareImages(*file, meter, s.meter.family());
    c.io.out << (c.o.json ? differencesJson(d) : differencesText(d)) << std::flush;
    if (!c.o.json)
        say(c, d.empty() ? "the meter holds the image of the file"
                         : std::to_string(d.size()) +
                               (d.size() == 1 ? " location differs" : " locations differ"));
    return finish(c, d.empty() ? kOk : kDiffers);
}

int runTables(Context& c) {
    auto& s = c.s;
    interruptAtOnce(c);
    if (const int code = openMeter(c)) return finish(c, code);
    const auto plan = memory::planFor(c.o.ramTable ? memory::Table::Ram : memory::Table::MainNv,
                                      s.meter.family(), c.o.page);
    if (!plan) {
        say(c, "the memory tables of this meter's family (code " +
                   std::to_string(s.meter.MeterType) + ") are not known");
        return finish(c, kLinkFailed);
    }
    ProgressLine progress(c, "tables");
    // A garbled reply is a failed read: its cells are left without values
    // rather than filled with what noise made of them.
    const TableRead r = readTable(
        s, *plan,
        [&](const CellTable&, const ReadEvent& e) {
            if (e.kind != ReadEvent::Kind::Named)
                progress.set("block " + std::to_string(e.block + 1) + " of " +
                             std::to_string(plan->reads.size()));
        },
        MalformedReplies::Dropped);
    if (r.cut) return finish(c, c.interrupted ? kInterrupted : kLinkFailed);
    c.io.out << (c.o.csv ? tableCsv(r.table) : tableText(r.table)) << std::flush;
    int code = kOk;
    for (const MalformedBlock& m : r.malformed) {
        const memory::BlockRead& b = plan->reads[m.block];
        say(c, "the reply to " + commandLine(s, b.command) + " (locations " +
                   hex2(unsigned(b.low)) + "-" + hex2(unsigned(b.high)) + ") was not " +
                   std::to_string(memory::replyDigits(b, plan->ram)) + " hexadecimal digits (it " +
                   m.fault + "): their cells have no values");
        code = kLinkFailed;
    }
    if (r.blocksFailed > 0) {
        say(c, std::to_string(r.blocksFailed) +
                   " block(s) did not come from the meter: their cells have no values");
        code = kLinkFailed;
    }
    return finish(c, code);
}

namespace {

// Until the meter has shown its pace, a reading is waited for this long.
constexpr std::int64_t kFirstReadingsUs = 10 * kSecondUs;
// A stall is that many of the meter's reading periods without a reading ...
constexpr std::int64_t kStallPeriods = 5;
// ... and never less than this: a busy computer may read late.
constexpr std::int64_t kStallFloorUs = 2 * kSecondUs;

std::string secondsText(double seconds) {
    std::ostringstream t;
    t << std::setprecision(3) << seconds;
    return t.str();
}

// The capture needs only the meter's end characters. They are chosen by two
// words of its setup, location 6D (VERSION, and MTYPE, whose bit 5 asks for
// custom end characters) and 6C (TSTOP, TSTART), so only these are read,
// into their places of the setup image. Nothing is written into the meter.
int readEndChars(Context& c) {
    auto& s = c.s;
    bool read = false;
    {
        LinkBusy busy(s);
        read = ask(s, "X26D") && isHex(s.link.RcvStr);
    }
    if (!read) {
        if (c.interrupted || !c.portLost.empty()) return kInterrupted;
        say(c, "the meter's end characters could not be read: no answer to " + s.link.SendStr);
        return kLinkFailed;
    }
    s.memory.SetupImage = std::string(120, '0') + s.link.RcvStr;
    return pauseOnLine(s, 1.0) ? kOk : kInterrupted;
}

} // namespace

int runCapture(Context& c) {
    auto& s = c.s;
    // A standard output that goes away (capture | head) fails the next
    // write instead of ending the process: the capture then stops the
    // meter's output before it ends.
    std::signal(SIGPIPE, SIG_IGN);

    // The file is made first: a name that cannot be written is told before
    // the meter is touched. It is written as the program's recording is,
    // while the readings come.
    std::unique_ptr<platform::OutputFile> file;
    if (!c.o.csvFile.empty()) {
        platform::OutputFileOpened opened = platform::createOutputFile(c.o.csvFile);
        if (!opened.file) {
            say(c, "cannot create " + platform::nameForMessage(c.o.csvFile) + " (" +
                       opened.errorText + ")");
            return kFileFault;
        }
        file = std::move(opened.file);
    }
    const bool toFile = file != nullptr;

    interruptAtOnce(c);
    if (const int code = openMeter(c)) return finish(c, code);
    if (const int code = readEndChars(c)) return finish(c, code);

    // A row: the reading without its end characters, its value as its
    // digits give it.
    readings::RecordingStyle style;
    style.header = captureHeader();
    style.row = [&s](std::int64_t localMs, const std::string& reading) {
        std::string text = reading;
        const std::string& start = s.readings.RdgSep2;
        if (!start.empty() && start[0] != '\0')
            while (!text.empty() && text.front() == start[0])
                text.erase(0, 1);
        return captureRow(
            readings::isoLocalTime(localMs), text,
            readings::readingValueText(text, readings::ValueRule::Plot).value_or(std::string()));
    };
    style.listens = false; // the capture takes only the readings it counts

    bool done = false;
    bool fileFailed = false;
    std::string outFailed; // why standard output took no more
    const auto writeOut = [&](const std::string& text) {
        errno = 0;
        c.io.out << text << std::flush;
        if (c.io.out) return true;
        outFailed = errno != 0 ? std::strerror(errno) : "write error";
        return false;
    };
    readings::ReadingRecorder recorder(s);
    if (toFile) {
        recorder.start(std::move(file), c.o.csvFile, style);
        recorder.stoppedByFault = [&] {
            fileFailed = true;
            done = true;
            s.pump.wakeUp();
        };
    } else if (!writeOut(style.header)) {
        say(c, "cannot write to standard output (" + outFailed + ")");
        finish(c, kFileFault);
        return kFileFault;
    }

    long rows = 0;
    std::int64_t firstUs = 0, lastUs = 0; // when the first and the last reading came
    // Every whole reading the meter sends is a row, however many come in one piece.
    s.readings.readingKept = [&](const std::string& reading) {
        if (done) return;
        if (toFile) {
            recorder.take(reading);
        } else if (!writeOut(style.row(s.clock.localMsSinceEpoch(), reading))) {
            done = true;
            s.pump.wakeUp();
            return;
        }
        lastUs = s.clock.nowUs();
        if (rows++ == 0) firstUs = lastUs;
        if (c.o.count && rows >= *c.o.count) {
            done = true;
            s.pump.wakeUp();
        }
    };
    // Ctrl-C ends the capture cleanly: the output is stopped, the file whole.
    c.interrupts.setHandler([&] {
        done = true;
        s.pump.wakeUp();
    });
    // A meter that stops sending ends the capture: after --stall, or after
    // five of its reading periods as measured so far.
    const auto stallUs = [&]() -> std::int64_t {
        if (c.o.stall) return std::int64_t(*c.o.stall * 1e6 + 0.5);
        if (rows < 2) return kFirstReadingsUs;
        return std::max(kStallFloorUs, kStallPeriods * (lastUs - firstUs) / (rows - 1));
    };
    ProgressLine progress(c, "capture");
    readings::Acquisition acq(s, readings::Variant::Plot);
    acq.open();
    acq.startLoop();
    const std::int64_t startUs = s.clock.nowUs();
    const std::int64_t endUs = c.o.seconds ? startUs + std::int64_t(*c.o.seconds * 1e6 + 0.5) : 0;
    bool stalled = false;
    while (!done && s.LinkPort.isOpen() && c.portLost.empty()) {
        const std::int64_t now = s.clock.nowUs();
        if (c.o.seconds && now >= endUs) break;
        const std::int64_t stallAt = (rows > 0 ? lastUs : startUs) + stallUs();
        if (now >= stallAt) {
            stalled = true;
            break;
        }
        progress.set(std::to_string(rows) + " readings");
        std::int64_t until = std::min(now + 250'000, stallAt);
        if (c.o.seconds) until = std::min(until, endUs);
        s.pump.waitUntil(until, nullptr);
    }
    acq.end();
    s.readings.readingKept = nullptr;
    recorder.stop(); // what is kept goes to the file; a failure is told
    progress.set(std::to_string(rows) + " readings");
    if (stalled)
        say(c, "the meter stopped sending: no reading for " + secondsText(stallUs() / 1e6) +
                   " s; its output was stopped");
    const int code = finish(c, stalled ? kLinkFailed : kOk);
    if (fileFailed) return kFileFault;
    say(c, std::to_string(rows) + " readings captured");
    if (!outFailed.empty()) {
        say(c, "cannot write to standard output (" + outFailed + ")");
        return kFileFault;
    }
    return code == kInterrupted ? kOk : code;
}

int runSend(Context& c) {
    auto& s = c.s;
    interruptAtOnce(c);
    if (const int code = openMeter(c)) return finish(c, code);
    LineView view(s);
    {
        LinkBusy busy(s);
        runCommandLine(s, view, c.o.line);
    }
    if (c.interrupted) return finish(c, kInterrupted);
    if (view.caption == "Communications failure.") {
        say(c, "Communications failure: no answer to " + s.link.SendStr);
        return finish(c, kLinkFailed);
    }
    // Junk from a noisy line is not printed as though the meter said it: a
    // reading is printable text, a memory read hex digits.
    const std::string fault =
        view.tableReply ? memory::typedReplyFault(*view.tableReply) : textReplyFault(view.value);
    if (!fault.empty()) {
        say(c, "the reply to " + c.o.line + " is not " +
                   (view.tableReply ? "hexadecimal digits" : "text the meter sends") + " (it " +
                   fault + "): nothing is printed");
        return finish(c, kLinkFailed);
    }
    if (!view.value.empty()) c.io.out << view.value << "\n";
    if (view.held)
        c.io.out << tableText(*view.held);
    else if (view.written)
        c.io.out << tableText(view.table);
    for (const std::string& line : view.help)
        c.io.out << line << "\n";
    c.io.out << std::flush;
    if (!view.caption.empty() && view.caption != "Value") say(c, view.caption);
    return finish(c, kOk);
}

namespace {

int runNamed(Context& c) {
    switch (c.o.sub) {
    case Sub::Ports:
        return runPorts(c);
    case Sub::Identify:
        return runIdentify(c);
    case Sub::Survey:
        return runSurvey(c);
    case Sub::Backup:
        return runBackup(c);
    case Sub::Restore:
        return runRestore(c);
    case Sub::Compare:
        return runCompare(c);
    case Sub::Tables:
        return runTables(c);
    case Sub::Capture:
        return runCapture(c);
    case Sub::Send:
        return runSend(c);
    case Sub::None:
        break;
    }
    return kUsage;
}

} // namespace

int runSubcommand(Context& c) {
    // Whatever the subcommand, output that never arrived is no success.
    return settleOutput(c.io.out, c.io.err, runNamed(c));
}

} // namespace cli
