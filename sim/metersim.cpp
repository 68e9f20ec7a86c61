// metersim: one or more simulated meters on a pseudo-terminal, linked as
// ports/COMn so the meter utility (or any serial program) can talk to them
// through its ordinary serial layer.

#include "Bus.h"
#include "Meter.h"
#include "MetersimOptions.h"
#include "NvFile.h"
#include "PtyLink.h"
#include "install/ProgramFolders.h"
#include "install/Version.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Written only by onSignal and read once per pass of the main loop; the volatile sig_atomic_t type
// is what lets a signal handler set it and the loop see the change.
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) {
    stopRequested = 1;
}

// Builds local wall-clock time as year-month-day hours:minutes:seconds.milliseconds; the
// milliseconds are the epoch milliseconds modulo 1000, so they match the seconds taken from the
// same `now`.
std::string stamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms));
    return buf;
}

// Makes raw line bytes printable for the log: CR, LF and NUL get names, and any other control byte
// or byte of 127 and up becomes two hex digits, so byte 0x1B shows as <1B>. Reading through
// unsigned char keeps high bytes from turning negative in the comparisons.
std::string visible(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\r')
            out += "<CR>";
        else if (c == '\n')
            out += "<LF>";
        else if (c == 0)
            out += "<NUL>";
        else if (c < 32 || c >= 127) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "<%02X>", c);
            out += buf;
        } else
            out += static_cast<char>(c);
    }
    return out;
}

// Timestamped lines to standard output or a file.
class Log {
  public:
    // False when the file cannot be opened.
    bool openFile(const std::string& path) {
        // Append mode keeps the lines of earlier runs. out_ is switched only after a successful
        // open, so a failed open leaves logging on standard output.
        file_ = std::make_unique<std::ofstream>(path, std::ios::app);
        if (!*file_) return false;
        out_ = file_.get();
        return true;
    }
    // std::endl flushes every line, so the log stays current if the program is killed.
    void line(const std::string& text) { *out_ << stamp() << ' ' << text << std::endl; }

  private:
    std::unique_ptr<std::ofstream> file_;
    std::ostream* out_ = &std::cout;
};

// Microseconds since the first call, which returns about zero. The steady clock keeps bus timing
// unaffected by changes to the wall clock.
std::int64_t monoUs() {
    using namespace std::chrono;
    static const auto start = steady_clock::now();
    return duration_cast<microseconds>(steady_clock::now() - start).count();
}

// Codes 5 to 7 are named as the transmitter kinds of 1 to 3; any other code, 4 included, is shown
// by its number.
std::string familyName(int family) {
    switch (family) {
    case 1:
        return "DPM";
    case 2:
        return "weight meter";
    case 3:
        return "counter";
    case 5:
        return "DPM transmitter";
    case 6:
        return "weight meter transmitter";
    case 7:
        return "counter transmitter";
    default:
        return "family code " + std::to_string(family);
    }
}

} // namespace

// Exit codes: 0 after help or version, 2 for bad options, 1 when the log, a memory file or the
// link cannot be set up.
int main(int argc, char** argv) {
    const sim::ParsedOptions parsed =
        sim::parseMetersimOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.outcome == sim::ParsedOptions::Outcome::Help) {
        std::fputs(sim::kMetersimHelp, stdout);
        return 0;
    }
    if (parsed.outcome == sim::ParsedOptions::Outcome::Version) {
        std::printf("%s\n", install::versionText("metersim").c_str());
        return 0;
    }
    if (parsed.outcome == sim::ParsedOptions::Outcome::Error) {
        std::fprintf(stderr, "metersim: %s\nTry metersim --help.\n", parsed.error.c_str());
        return 2;
    }
    const sim::MetersimOptions& opt = parsed.options;

    Log log;
    if (!opt.logFile.empty() && !log.openFile(opt.logFile)) {
        std::fprintf(stderr, "metersim: cannot open the log %s\n", opt.logFile.c_str());
        return 1;
    }

    // meters keeps pointers to the meters the bus hands back, and they are used for the whole run.
    sim::Bus bus(opt.bus);
    if (opt.adapterGoneAtUs >= 0) bus.setAdapterGoneAtUs(opt.adapterGoneAtUs);
    std::vector<sim::Meter*> meters;
    // A meter whose stored memory was written: save it once the write is done.
    std::vector<char> written(opt.meters.size(), 0);
    for (size_t i = 0; i < opt.meters.size(); ++i) {
        const auto& meterDesc = opt.meters[i];
        sim::Meter& m = bus.addMeter(meterDesc.cfg);
        meters.push_back(&m);
        if (!meterDesc.nvFile.empty()) {
            sim::NvMemory words{};
            std::string why;
            // Loaded replaces the meter's stored memory, Missing keeps its defaults until the
            // first save creates the file, and Unusable stops the program before any link is made.
            switch (sim::readNvFile(meterDesc.nvFile, words, why)) {
            case sim::NvFileRead::Loaded:
                m.loadNv(words);
                break;
            case sim::NvFileRead::Missing:
                break; // made at the first write
            case sim::NvFileRead::Unusable:
                std::fprintf(stderr, "metersim: the memory file %s cannot be used: %s\n",
                             meterDesc.nvFile.c_str(), why.c_str());
                return 1;
            }
        }
        const std::string who = "meter " + std::to_string(i + 1);
        char* dirty = &written[i];
        // Each command line starts with "*" and the address character, so index 2 is the character
        // after them; a "W" there marks the meter for saving. The lambda holds a pointer into
        // written, which is never resized afterwards.
        m.onEvent = [who, dirty, &log](std::int64_t, const std::string& kind,
                                       const std::string& text) {
            if (kind == "reply")
                log.line(who + " -> " + visible(text));
            else if (kind == "ignored" || kind == "gone")
                log.line(who + ": " + text);
            else if (kind == "command" && text.size() > 2 && text[2] == 'W')
                *dirty = 1;
        };
    }
    // A failed save is only logged; the simulation keeps running.
    auto saveMemory = [&](size_t i) {
        std::string why;
        if (!sim::writeNvFile(opt.meters[i].nvFile, meters[i]->nv, why))
            log.line(why + ": the memory is not saved");
    };

    // By default the link goes where the meter utility beside this program
    // looks for its ports.
    std::string dir = opt.dir;
    // With no --dir, the work folder of the installation this program runs from is used.
    if (dir.empty()) {
        dir = install::programFolders(install::runningProgramFolder(argv[0])).work;
        if (dir.empty()) {
            std::fprintf(stderr, "metersim: no folder for the link: give one with --dir\n");
            return 1;
        }
    }
    const fs::path folder = fs::path(dir) / "ports";
    sim::PtyLink line;
    std::string why;
    if (!line.open(folder, opt.port, why)) {
        std::fprintf(stderr, "metersim: %s\n", why.c_str());
        return 1;
    }
    const std::string linkName = line.linkPath().string();

    // SIGPIPE is ignored so that writing to a pseudo-terminal whose other end has closed returns
    // an error instead of ending the process.
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    const char* busName = opt.bus == sim::BusMode::Rs232       ? "RS-232"
                          : opt.bus == sim::BusMode::Rs485Full ? "RS-485 full duplex"
                                                               : "RS-485 half duplex";
    log.line("metersim: " + line.deviceName() + " linked as " + linkName + ", " + busName);
    for (size_t i = 0; i < meters.size(); ++i) {
        const sim::Meter& m = *meters[i];
        char buf[200];
        std::snprintf(buf, sizeof buf, "meter %zu: %s, version %02X, address %d (\"%c\"), %d baud",
                      i + 1, familyName(m.family()).c_str(), m.version(), m.address(),
                      m.addressChar(), m.baud());
        log.line(buf);
    }

    std::string pendingLogged;
    std::int64_t lastHeardUs = 0;
    std::int64_t lastHandOverUs = 0;
    std::int64_t adapterBackUs = -1; // when a vanished adapter comes back; -1: never
    while (!stopRequested) {
        const std::int64_t now = monoUs();
        // Simulates an unplugged adapter: the link disappears, and a return is scheduled only when
        // a delay for it was given.
        if (line.isOpen() && bus.adapterGone(now)) {
            line.close();
            log.line("metersim: the adapter has vanished; " + linkName + " removed");
            if (opt.adapterBackAfterUs >= 0) adapterBackUs = now + opt.adapterBackAfterUs;
        }
        if (!line.isOpen() && adapterBackUs >= 0 && now >= adapterBackUs) {
            // Put back in: a new pseudo-terminal behind the same link.
            if (!line.open(folder, opt.port, why)) {
                log.line("metersim: the adapter cannot come back: " + why);
                break;
            }
            adapterBackUs = -1;
            // The next disappearance is counted from this return; -1 means the adapter stays.
            bus.setAdapterGoneAtUs(opt.adapterAgainAfterUs >= 0 ? now + opt.adapterAgainAfterUs
                                                                : -1);
            log.line("metersim: the adapter is back; " + line.deviceName() + " linked as " +
                     linkName);
        }
        // A rate of 0 leaves the bus at the last rate it was given.
        const int baud = line.programBaud();
        if (baud != 0) bus.setHostBaud(baud);

        // With a latency, what the line carried waits in the "adapter" until
        // its timer runs out, then goes over in one piece.
        const bool handOver = opt.latencyUs == 0 || now - lastHandOverUs >= opt.latencyUs;
        // lastHandOverUs moves only when bytes actually went over. With a latency of 10000 and a
        // last hand-over at 50000, nothing goes at 55000 and everything due goes at 60000.
        if (handOver) {
            const std::string out = bus.toHost(now);
            if (!out.empty()) lastHandOverUs = now;
            if (!line.transmit(out, why)) log.line(why);
        }

        std::int64_t waitUs = 200'000; // look at the stop flag now and then
        if (auto next = bus.nextToHostUs(now)) {
            // While held back, bytes cannot go before the timer runs out: next 52000, last
            // hand-over 50000, latency 10000 gives due 60000, so at 55000 the wait is 5000.
            // Clamping keeps the wait between 0 and 200 ms.
            const std::int64_t due =
                handOver ? *next : std::max(*next, lastHandOverUs + opt.latencyUs);
            waitUs = std::clamp<std::int64_t>(due - now, 0, waitUs);
        }
        // Wakes in time to make the link vanish when scheduled.
        if (const auto gone = bus.adapterGoneAtUs(); gone && line.isOpen())
            waitUs = std::clamp<std::int64_t>(*gone - now, 0, waitUs);
        std::string heard;
        // A receive failure ends the loop, and the memory is still saved below.
        if (!line.receive(waitUs, heard, why)) {
            log.line(why);
            break;
        }
        if (!heard.empty()) {
            // The time is read after receive returns, so it is when the bytes were taken, not when
            // the wait began.
            lastHeardUs = monoUs();
            bus.fromHost(heard, lastHeardUs, line.programBaud());
        }

        // Saving happens after the received bytes were processed, at most once per pass, and the
        // flag is cleared for every meter, including those without a file.
        for (size_t i = 0; i < meters.size(); ++i) {
            if (written[i] && !opt.meters[i].nvFile.empty()) saveMemory(i);
            written[i] = 0;
        }

        // Each finished command line is logged once, then dropped from the bus.
        for (const auto& l : bus.commands())
            log.line("<- " + visible(l.text) + (l.terminated ? "" : " (no CR)"));
        bus.forgetCommands();
        // Text sent without a carriage return shows once the sender pauses.
        if (!bus.pendingLine().empty() && monoUs() - lastHeardUs > 100'000 &&
            bus.pendingLine() != pendingLogged) {
            // Remembering the text keeps an unchanged unfinished line from being logged on every
            // pass after the 100 ms pause.
            pendingLogged = bus.pendingLine();
            log.line("<- " + visible(pendingLogged) + " (no CR yet)");
        }
        // Clearing lets the same unfinished text be logged again once an earlier line has been
        // completed.
        if (bus.pendingLine().empty()) pendingLogged.clear();
    }

    // On stopping, every meter that has a file is saved, whether or not it was written.
    for (size_t i = 0; i < meters.size(); ++i)
        if (!opt.meters[i].nvFile.empty()) saveMemory(i);
    const bool hadLink = line.isOpen();
    line.close(); // removes the link only if it is still ours
    log.line(hadLink ? "metersim: stopped, " + linkName + " removed" : "metersim: stopped");
    return 0;
}
