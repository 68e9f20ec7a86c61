#include "cli/Commands.h"

#include "cli/ImageCompare.h"
#include "cli/Output.h"
#include "console/ConsoleProcedures.h"
#include "console/ConsoleView.h"
#include "link/Identify.h"
#include "link/Protocol.h"
#include "link/Transport.h"
#include "memory/GetSetup.h"
#include "memory/MapBuilders.h"
#include "memory/MemoryReader.h"
#include "memory/TablePlans.h"
#include "nvmfiles/NvmFiles.h"
#include "platform/TextFiles.h"
#include "readings/Acquisition.h"
#include "readings/ReadingFormat.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <optional>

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
        if (shown_) c_.io.err << "\r\033[K" << std::flush;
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
        c_.io.err << "\r" << label_ << (detail_.empty() ? "" : ": " + detail_) << "  ("
                  << elapsed / kSecondUs << " s)\033[K" << std::flush;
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

class SetupStatus : public GetSetupView {
  public:
    void showStatus(const std::string& caption, std::uint32_t) override { caption_ = caption; }
    void setBusy(bool) override {}
    void reached(Milestone) override {}
    const std::string& caption() const { return caption_; }

  private:
    std::string caption_;
};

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
    CellTable& showTable() override { return table; }
    void tableWritten() override { written = true; }
    void showHeldRam() override { held = heldRamTable(s_); }

    std::string value;
    std::string caption;
    std::vector<std::string> help;
    CellTable table;
    bool written = false;
    std::optional<CellTable> held;

  private:
    Session& s_;
};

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
    const auto entry = [&](int n) {
        PortEntry p;
        p.number = n;
        p.device = c.s.LinkPort.deviceFor(n);
        p.present = !p.device.empty() && QFileInfo::exists(QFile::decodeName(p.device.c_str()));
        ports.push_back(p);
    };
    for (int n = 1; n <= 9; ++n)
        entry(n);
    // Links of higher numbers in the ports folder: the program reaches
    // them under "Other Com Port".
    std::vector<int> more;
    const QDir folder(QFile::decodeName(c.o.portsFolder.c_str()));
    for (const QString& name : folder.entryList({"COM*"}, QDir::AllEntries | QDir::System)) {
        bool ok = false;
        const int n = name.mid(3).toInt(&ok);
        if (ok && n >= 10 && QStringLiteral("COM%1").arg(n) == name) more.push_back(n);
    }
    std::sort(more.begin(), more.end());
    for (const int n : more)
        entry(n);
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
    s.meter.MultiDrop = true;
    for (const std::int16_t rate : rates) {
        s.settings.BaudIdx = rate;
        if (!openPort(s, true)) {
            say(c, failedAt(c) + ": the port cannot be opened (" + s.LinkPort.errorText() + ")");
            return finish(c, kLinkFailed);
        }
        s.LinkPort.setDtr(true);
        // Every address is woken first, then waited for once: the wait is
        // the meter's, not the address's.
        for (const int a : addresses) {
            s.meter.MeterAddr = addressForms(a).command;
            sendWakeUp(s);
        }
        WaitMs(s, kWakeUpPauseMs);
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
            identifyAwake(s);
            // Every meter answers address 0 as well: there only a meter that
            // gives 0 as its own address counts, so none is listed twice.
            if (s.link.CommFail || s.meter.MeterAddrNum != a) continue;
            const MeterIdentity id = identityOf(c);
            found.push_back(id);
            if (!c.o.json) c.io.out << surveyLine(id) << std::flush;
        }
        if (c.interrupted || lineGone(s)) break;
    }
    if (c.o.json) c.io.out << surveyJson(found) << std::flush;
    if (found.empty() && !c.interrupted) say(c, "no meter answered");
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
    const TableRead r = readTable(s, *plan, [&](const CellTable&, const ReadEvent& e) {
        if (e.kind != ReadEvent::Kind::Named)
            progress.set("block " + std::to_string(e.block + 1) + " of " +
                         std::to_string(plan->reads.size()));
    });
    if (r.cut) return finish(c, c.interrupted ? kInterrupted : kLinkFailed);
    c.io.out << (c.o.csv ? tableCsv(r.table) : tableText(r.table)) << std::flush;
    if (r.blocksFailed > 0) {
        say(c, std::to_string(r.blocksFailed) +
                   " block(s) did not come from the meter: their cells have no values");
        return finish(c, kLinkFailed);
    }
    return finish(c, kOk);
}

int runCapture(Context& c) {
    auto& s = c.s;
    // The file is made first: a name that cannot be written is told before
    // the meter is touched.
    std::optional<platform::FileReplacer> file;
    if (!c.o.csvFile.empty()) {
        file.emplace(c.o.csvFile);
        if (file->open() != platform::FileReplacer::OpenStatus::Opened) {
            say(c, "cannot create " + platform::nameForMessage(c.o.csvFile));
            return kFileFault;
        }
    }
    bool writeFailed = false;
    const auto write = [&](const std::string& text) {
        if (file) {
            if (!file->write(text)) writeFailed = true;
        } else {
            c.io.out << text << std::flush;
        }
    };

    interruptAtOnce(c);
    if (const int code = openMeter(c)) return finish(c, code);
    SetupStatus status;
    if (!getSetup(s, status)) {
        if (c.interrupted) return finish(c, kInterrupted);
        say(c, "Get Setup: " + status.caption());
        return finish(c, kLinkFailed);
    }

    bool done = false;
    long rows = 0;
    write(captureHeader());
    readings::Acquisition acq(s, readings::Variant::Plot);
    acq.subscribe([&](const std::string& reading) {
        std::string text = reading;
        const std::string& start = s.readings.RdgSep2;
        if (!start.empty() && start[0] != '\0')
            while (!text.empty() && text.front() == start[0])
                text.erase(0, 1);
        write(captureRow(isoLocalTime(QDateTime::currentDateTime()), text,
                         readings::readingValue(text, readings::ValueRule::Plot)));
        ++rows;
        if (c.o.count && rows >= *c.o.count) {
            done = true;
            s.pump.wakeUp();
        }
    });
    // Ctrl-C ends the capture cleanly: the output is stopped, the file whole.
    c.interrupts.setHandler([&] {
        done = true;
        s.pump.wakeUp();
    });
    ProgressLine progress(c, "capture");
    acq.open();
    acq.startLoop();
    const std::int64_t endUs =
        c.o.seconds ? s.clock.nowUs() + std::int64_t(*c.o.seconds * 1e6 + 0.5) : 0;
    while (!done && s.LinkPort.isOpen() && c.portLost.empty()) {
        const std::int64_t now = s.clock.nowUs();
        if (c.o.seconds && now >= endUs) break;
        progress.set(std::to_string(rows) + " readings");
        std::int64_t until = now + 250'000;
        if (c.o.seconds) until = std::min(until, endUs);
        s.pump.waitUntil(until, nullptr);
    }
    acq.end();
    progress.set(std::to_string(rows) + " readings");
    const int code = finish(c, kOk);
    if (file && (writeFailed || !file->commit())) {
        say(c, "cannot write " + platform::nameForMessage(c.o.csvFile) + ": " + file->errorText());
        return kFileFault;
    }
    say(c, std::to_string(rows) + " readings captured");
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

int runSubcommand(Context& c) {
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

} // namespace cli
