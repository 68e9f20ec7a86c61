#include "cli/Commands.h"

#include "cli/FleetReport.h"
#include "cli/TerminalDialogs.h"
#include "nvmfiles/NvmFiles.h"
#include "plant/Inventory.h"
#include "plant/PortWorkers.h"
#include "platform/PortTargets.h"
#include "platform/QtClock.h"
#include "platform/QtEventPump.h"
#include "platform/QtSerialPort.h"
#include "platform/TextFiles.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

namespace cli {

using plant::InventoryMeter;

namespace {

// How often a port's thread looks whether Ctrl-C was pressed, and the main
// thread whether every port is done.
constexpr int kLookMs = 100;

// What the main thread shares with the ports' threads. Each row is written
// by its port's thread alone and read once every thread is done.
struct FleetShared {
    FleetShared(const Options& options, std::ostream& errStream) : o(options), err(errStream) {}

    const Options& o;
    std::ostream& err;
    std::mutex errMutex;
    std::atomic<int> presses{0}; // Ctrl-C, as often as it came
    std::map<const InventoryMeter*, FleetRow*> rows;

    // One line an event on standard error, whole whichever thread tells it.
    void tell(const std::string& text) {
        const std::lock_guard<std::mutex> lock(errMutex);
        err << "meterctl fleet: " << text << std::endl;
    }
};

// DIR/NAME.NVM. The inventory holds a name to letters, digits, '-' and '_',
// so the file is always in DIR itself.
std::string imagePath(const std::string& folder, const std::string& name) {
    return folder + (folder.back() == '/' ? "" : "/") + name + ".NVM";
}

// The single-meter subcommand's options for one meter of the inventory.
Options optionsFor(const Options& fleet, const InventoryMeter& m) {
    Options o = fleet; // --timeout, --ports, --block-pause
    o.sub = fleet.fleetAction;
    o.json = false;
    o.yes = true; // restore: the whole list was agreed to at the start
    o.devicePath.clear();
    if (const auto number = platform::portNumberIn(m.port))
        o.port = *number;
    else
        o.devicePath = m.port;
    const auto& rates = baudList();
    const auto rate = std::find(rates.begin(), rates.end(), std::to_string(m.baud));
    if (rate != rates.end()) o.baudIdx = std::int16_t(rate - rates.begin());
    o.bus = m.bus;
    o.address = m.address;
    if (o.sub != Sub::Identify) o.file = imagePath(fleet.folder, m.name);
    return o;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string t;
    for (const std::string& p : parts)
        t += (t.empty() ? "" : "; ") + p;
    return t;
}

// The row's message from what the subcommand said: its messages (without
// "meterctl: "), the identity it printed, the cells compare named.
std::string messageOf(Sub action, int code, const std::string& out, const std::string& err) {
    std::vector<std::string> said;
    for (std::string line : linesOf(err)) {
        if (line.rfind("meterctl: ", 0) == 0) line.erase(0, 10);
        said.push_back(line);
    }
    std::string message = joined(said);
    if (action == Sub::Identify && code == kOk) {
        std::vector<std::string> fields;
        for (std::string line : linesOf(out)) {
            // "family   DPM (code 1)" -> "family DPM (code 1)"
            line.erase(std::unique(line.begin(), line.end(),
                                   [](char a, char b) { return a == ' ' && b == ' '; }),
                       line.end());
            fields.push_back(line);
        }
        message = joined(fields) + (message.empty() ? "" : "; " + message);
    }
    if (action == Sub::Compare && code == kDiffers) message += ": " + joined(linesOf(out));
    return message;
}

std::string secondsText(double seconds) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f s", seconds);
    return buf;
}

// One port's meters, one after another, in this port's own thread: the
// port, clock and event pump are made here and serve each meter's session.
void runPort(FleetShared& sh, const std::vector<const InventoryMeter*>& meters) {
    const Options first = optionsFor(sh.o, *meters.front());
    std::unique_ptr<platform::QtSerialPort> line =
        first.devicePath.empty() ? std::make_unique<platform::QtSerialPort>(sh.o.portsFolder)
                                 : platform::makePortFor(first.devicePath, sh.o.portsFolder);
    platform::QtClock clock;
    platform::QtEventPump pump{clock};
    Context* current = nullptr;
    line->setFaultHandler([&current, &pump](const std::string& why) {
        if (current) current->portLost = why;
        pump.wakeUp();
    });

    for (const InventoryMeter* m : meters) {
        FleetRow& row = *sh.rows.at(m);
        if (row.skipped) continue;
        if (sh.presses.load() > 0) {
            row.code = kInterrupted; // not started
            continue;
        }
        const Options o = optionsFor(sh.o, *m);
        std::ostringstream out;
        std::ostringstream err;
        std::istringstream noAnswers;
        TerminalDialogs dialogs{err, noAnswers, false};
        session::Session s{*line, clock, pump, dialogs};
        applyLinkOptions(s, o);
        Streams io{out, err, false, false};
        Interrupts interrupts;
        Context c{s, o, io, interrupts, {}, false};
        current = &c;

        // Ctrl-C came to the main thread: each press is pressed here too,
        // so the subcommand under way stops as it would alone.
        int handed = 0;
        int timer = 0;
        std::function<void()> look = [&] {
            for (; handed < sh.presses.load(); ++handed)
                interrupts.press();
            timer = pump.schedule(kLookMs, look);
        };
        timer = pump.schedule(kLookMs, look);

        sh.tell(m->name + ": " + subName(o.sub) + " on port " + m->port +
                (m->address ? ", address " + std::to_string(m->address) : ""));
        const std::int64_t startUs = clock.nowUs();
        row.started = true;
        row.code = runSubcommand(c);
        pump.cancel(timer);
        current = nullptr;
        row.seconds = double(clock.nowUs() - startUs) / double(kSecondUs);
        row.message = messageOf(o.sub, row.code, out.str(), err.str());
        if (row.message.empty() && row.code == kInterrupted) row.message = "stopped by Ctrl-C";
        sh.tell(m->name + ": " + fleetResult(o.sub, row) + " in " + secondsText(row.seconds) +
                (row.code == kOk ? "" : ": " + row.message));
    }
}

// restore: every file is read and checked before any link opens; none is
// written when one of them is at fault. The number at fault.
int checkRestoreFiles(Context& c, FleetShared& sh, const plant::Inventory& inv,
                      std::vector<FleetRow>& rows) {
    int faulty = 0;
    for (std::size_t i = 0; i < inv.meters.size(); ++i) {
        if (rows[i].skipped) continue;
        std::ostringstream said;
        std::istringstream noAnswers;
        TerminalDialogs dialogs{said, noAnswers, false};
        session::Session check{c.s.LinkPort, c.s.clock, c.s.pump, dialogs};
        if (nvmfiles::readNvmFile(check, imagePath(c.o.folder, inv.meters[i].name))) continue;
        ++faulty;
        rows[i].code = kFileFault;
        rows[i].message = messageOf(Sub::Restore, kFileFault, "", said.str());
        sh.tell(rows[i].name + ": " + rows[i].message);
    }
    return faulty;
}

// restore: asked once for the whole list. 0 to go on, else the exit code.
int agreeToRestore(Context& c, const plant::Inventory& inv, const std::vector<FleetRow>& rows) {
    if (c.o.yes) return kOk;
    if (!c.io.inIsTerminal) {
        say(c, "fleet restore writes into the meters: give --yes when standard input is not a "
               "terminal. Nothing was sent.");
        c.io.err << usageLine(Sub::Fleet) << std::endl;
        return kUsage;
    }
    int count = 0;
    for (std::size_t i = 0; i < inv.meters.size(); ++i) {
        if (rows[i].skipped) continue;
        const InventoryMeter& m = inv.meters[i];
        c.io.err << "  " << m.name << " (port " << m.port << ") <- "
                 << platform::nameForMessage(imagePath(c.o.folder, m.name)) << "\n";
        ++count;
    }
    const platform::Answer a =
        c.s.dialogs.askYesNo("Write these " + std::to_string(count) + " files into their meters?",
                             "fleet restore", platform::Icon::Question, platform::Answer::No);
    if (a == platform::Answer::Yes) return kOk;
    say(c, "nothing was sent");
    return kDiffers;
}

} // namespace

int runFleet(Context& c) {
    const Options& o = c.o;
    const Sub action = o.fleetAction;
    plant::Inventory inv;
    try {
        inv = plant::readInventory(o.file);
    } catch (const plant::InventoryError& e) {
        say(c, e.what());
        return kUsage;
    }
    FleetShared sh{o, c.io.err};
    std::vector<FleetRow> rows(inv.meters.size());
    for (std::size_t i = 0; i < inv.meters.size(); ++i) {
        const InventoryMeter& m = inv.meters[i];
        rows[i].name = m.name;
        sh.rows[&m] = &rows[i];
        if (action == Sub::Identify) continue;
        // The memory-image commands reach address 1 alone: a meter elsewhere
        // on its bus is neither read nor written.
        if (const auto why =
                imageAddressRefusal(action, m.address, "address " + std::to_string(m.address))) {
            rows[i].skipped = true;
            rows[i].message = *why;
            sh.tell(m.name + ": skipped: " + *why);
        }
    }
    const auto report = [&] {
        c.io.out << (o.json ? fleetJson(action, rows) : fleetTable(action, rows)) << std::flush;
        return fleetExit(rows);
    };

    if (action == Sub::Backup &&
        platform::readTextFile(o.folder, 0).status != platform::ReadStatus::Folder) {
        say(c, platform::nameForMessage(o.folder) +
                   " is not a folder: nothing was asked of any meter");
        return kFileFault;
    }
    if (action == Sub::Restore) {
        if (const int faulty = checkRestoreFiles(c, sh, inv, rows)) {
            say(c, "nothing was written to any meter: " + std::to_string(faulty) +
                       (faulty == 1 ? " file is" : " files are") + " unreadable or malformed");
            for (FleetRow& row : rows)
                if (!row.skipped && row.code == kOk)
                    row.message = "nothing was written: a file of the list is at fault";
            return report();
        }
        if (const int code = agreeToRestore(c, inv, rows)) return code;
    }

    c.interrupts.setHandler([&sh, &c] {
        if (++sh.presses == 1)
            sh.tell("stopping: no other meter starts, and each meter under way stops as its "
                    "subcommand does (a restore after the block under way and its pause; "
                    "Ctrl-C again within 2 s stops it at once)");
        c.s.pump.wakeUp();
    });
    {
        plant::PortWorkers workers(inv, [&sh](const auto& meters) { runPort(sh, meters); });
        while (!workers.done())
            c.s.pump.waitUntil(c.s.clock.nowUs() + kLookMs * 1000, nullptr);
        workers.waitAll();
    }
    return report();
}

} // namespace cli
