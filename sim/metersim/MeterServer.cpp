/*
 * Serves the simulated meters on a pseudo-terminal link. open() does the log, the meters and the
 * link in that order and stops at the first failure. Only after all three succeed does it install
 * the stop handlers and log what is served. loop() repeats one cycle until a signal sets the stop
 * flag or the line fails. Each cycle follows the adapter's vanishing schedule, hands the bus's
 * output over through the latency timer, listens, then saves written memories and logs what was
 * heard.
 */
#include "MeterServer.h"

#include "Meter.h"
#include "NvFile.h"
#include "install/ProgramFolders.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <utility>

namespace fs = std::filesystem;

namespace sim {

namespace {

volatile std::sig_atomic_t stopRequested = 0;
// Only sets the flag, so the loop ends after its current cycle, whose listen lasts at most the
// wait waitUs gives.
void onSignal(int) {
    stopRequested = 1;
}

// Ctrl-C and SIGTERM end the loop, so the link is removed on the way out; a
// write to a reader that went away fails instead of ending the server.
void catchStopSignals() {
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

// Local time as YYYY-MM-DD HH:MM:SS.mmm; the milliseconds are the epoch milliseconds modulo 1000,
// so a count ending in 1234 gives .234.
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

// Makes raw bytes readable in the log: CR, LF and NUL by name, other control bytes and bytes 127
// and up as two hex digits, e.g. 0x1B gives "<1B>" and 0xFF gives "<FF>".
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

// Microseconds since the loop first looked at the clock: the bus's time, from
// which the adapter's vanishing is counted.
std::int64_t monoUs() {
    using namespace std::chrono;
    static const auto start = steady_clock::now();
    return duration_cast<microseconds>(steady_clock::now() - start).count();
}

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

const char* busName(BusMode mode) {
    return mode == BusMode::Rs232       ? "RS-232"
           : mode == BusMode::Rs485Full ? "RS-485 full duplex"
                                        : "RS-485 half duplex";
}

} // namespace

// bus_ is built from opt_.bus after opt_ has been moved in, which relies on opt_ being declared
// before bus_; a negative vanishing time is not passed on.
MeterServer::MeterServer(MetersimOptions options, std::string programPath)
    : opt_(std::move(options)), programPath_(std::move(programPath)), bus_(opt_.bus) {
    if (opt_.adapterGoneAtUs >= 0) bus_.setAdapterGoneAtUs(opt_.adapterGoneAtUs);
}

// The link is made last, so when the log or a memory file fails nothing is linked; signal handlers
// go in only once everything has opened.
bool MeterServer::open(std::string& why) {
    if (!openLog(why) || !addMeters(why) || !openLink(why)) return false;
    catchStopSignals();
    logServed();
    return true;
}

bool MeterServer::openLog(std::string& why) {
    if (opt_.logFile.empty()) return true;
    logFile_ = std::make_unique<std::ofstream>(opt_.logFile, std::ios::app);
    if (!*logFile_) {
        why = "cannot open the log " + opt_.logFile;
        return false;
    }
    log_ = logFile_.get();
    return true;
}

bool MeterServer::addMeters(std::string& why) {
    // One flag per meter; meters go on the bus in command-line order, so index i names the same
    // meter in opt_.meters, written_ and bus_.meter(i).
    written_.assign(opt_.meters.size(), 0);
    for (size_t i = 0; i < opt_.meters.size(); ++i) {
        const MeterOptions& described = opt_.meters[i];
        Meter& m = bus_.addMeter(described.cfg);
        if (!described.nvFile.empty()) {
            NvMemory words{};
            std::string fault;
            switch (readNvFile(described.nvFile, words, fault)) {
            case NvFileRead::Loaded:
                m.loadNv(words);
                break;
            case NvFileRead::Missing:
                break; // made at the first write
            case NvFileRead::Unusable:
                why = "the memory file " + described.nvFile + " cannot be used: " + fault;
                return false;
            }
        }
        const std::string who = "meter " + std::to_string(i + 1);
        // Replies and ignored or gone notices are logged; a command whose third character is 'W'
        // only flags the meter, and saveWritten writes its file after the listen that delivered
        // it.
        m.onEvent = [this, who, i](std::int64_t, const std::string& kind, const std::string& text) {
            if (kind == "reply")
                logLine(who + " -> " + visible(text));
            else if (kind == "ignored" || kind == "gone")
                logLine(who + ": " + text);
            else if (kind == "command" && text.size() > 2 && text[2] == 'W')
                written_[i] = 1;
        };
    }
    return true;
}

bool MeterServer::openLink(std::string& why) {
    std::string dir = opt_.dir;
    if (dir.empty()) {
        // Without --dir the link goes in the work folder found from the program's own location; an
        // empty answer stops open().
        dir = install::programFolders(install::runningProgramFolder(programPath_.c_str())).work;
        if (dir.empty()) {
            why = "no folder for the link: give one with --dir";
            return false;
        }
    }
    folder_ = fs::path(dir) / "ports";
    if (!line_.open(folder_, opt_.port, why)) return false;
    linkName_ = line_.linkPath().string();
    return true;
}

void MeterServer::logServed() {
    logLine("metersim: " + line_.deviceName() + " linked as " + linkName_ + ", " +
            busName(opt_.bus));
    for (size_t i = 0; i < bus_.meterCount(); ++i) {
        const Meter& m = bus_.meter(i);
        char buf[200];
        std::snprintf(buf, sizeof buf, "meter %zu: %s, version %02X, address %d (\"%c\"), %d baud",
                      i + 1, familyName(m.family()).c_str(), m.version(), m.address(),
                      m.addressChar(), m.baud());
        logLine(buf);
    }
}

// A baud of 0 from programBaud leaves the bus at its last host rate. Saving and logging follow
// listen because the program's bytes reach the bus in there.
void MeterServer::loop() {
    while (!stopRequested) {
        const std::int64_t now = monoUs();
        if (!followAdapter(now)) break;
        const int baud = line_.programBaud();
        if (baud != 0) bus_.setHostBaud(baud);
        const bool handedOver = handOver(now);
        if (!listen(waitUs(now, handedOver))) break;
        saveWritten();
        logHeard();
    }
}

// Closes the line when the bus says the adapter is gone and schedules its return, then reopens it
// when that time comes. E.g. vanish-every:60:5 gives gone at 60 s, back at 65 s, gone again at 125
// s, since the next vanishing counts from the reopen.
bool MeterServer::followAdapter(std::int64_t nowUs) {
    if (line_.isOpen() && bus_.adapterGone(nowUs)) {
        line_.close();
        logLine("metersim: the adapter has vanished; " + linkName_ + " removed");
        if (opt_.adapterBackAfterUs >= 0) adapterBackUs_ = nowUs + opt_.adapterBackAfterUs;
    }
    if (!line_.isOpen() && adapterBackUs_ >= 0 && nowUs >= adapterBackUs_) {
        // Put back in: a new pseudo-terminal behind the same link.
        std::string why;
        if (!line_.open(folder_, opt_.port, why)) {
            logLine("metersim: the adapter cannot come back: " + why);
            return false;
        }
        adapterBackUs_ = -1;
        bus_.setAdapterGoneAtUs(opt_.adapterAgainAfterUs >= 0 ? nowUs + opt_.adapterAgainAfterUs
                                                              : -1);
        logLine("metersim: the adapter is back; " + line_.deviceName() + " linked as " + linkName_);
    }
    return true;
}

// Due when there is no latency or it has passed since the last non-empty hand-over: with 16 ms
// latency and bytes last sent at 100000 us, nothing goes before 116000 us. Only a non-empty
// hand-over restarts the timer, so the first bytes after a quiet spell go at once.
bool MeterServer::handOver(std::int64_t nowUs) {
    // With a latency, what the line carried waits in the "adapter" until its
    // timer runs out, then goes over in one piece.
    const bool due = opt_.latencyUs == 0 || nowUs - lastHandOverUs_ >= opt_.latencyUs;
    if (due) {
        const std::string out = bus_.toHost(nowUs);
        if (!out.empty()) lastHandOverUs_ = nowUs;
        std::string why;
        if (!line_.transmit(out, why)) logLine(why);
    }
    return due;
}

// Pending output ends the wait when it is due, pushed to the latency's end if this cycle held it
// back. For example, now 100000, next byte 105000, last hand-over 100000 and latency 16000 give
// 16000 us. An open line also wakes for the adapter's vanishing; overdue times clamp to 0.
std::int64_t MeterServer::waitUs(std::int64_t nowUs, bool handedOver) {
    std::int64_t wait = 200'000; // look at the stop flag now and then
    if (auto next = bus_.nextToHostUs(nowUs)) {
        const std::int64_t due =
            handedOver ? *next : std::max(*next, lastHandOverUs_ + opt_.latencyUs);
        wait = std::clamp<std::int64_t>(due - nowUs, 0, wait);
    }
    if (const auto gone = bus_.adapterGoneAtUs(); gone && line_.isOpen())
        wait = std::clamp<std::int64_t>(*gone - nowUs, 0, wait);
    return wait;
}

bool MeterServer::listen(std::int64_t waitUs) {
    std::string heard;
    std::string why;
    if (!line_.receive(waitUs, heard, why)) {
        logLine(why);
        return false;
    }
    if (!heard.empty()) {
        lastHeardUs_ = monoUs();
        bus_.fromHost(heard, lastHeardUs_, line_.programBaud());
    }
    return true;
}

// Flags are cleared every cycle, so a meter without a memory file never carries an old flag
// forward.
void MeterServer::saveWritten() {
    for (size_t i = 0; i < written_.size(); ++i) {
        if (written_[i] && !opt_.meters[i].nvFile.empty()) saveMemory(i);
        written_[i] = 0;
    }
}

// Finished commands are logged once and forgotten. An unfinished line is logged after 100 ms of
// silence, once per distinct text; pendingLogged_ is cleared when the line empties, so the same
// text can be logged again later.
void MeterServer::logHeard() {
    for (const auto& l : bus_.commands())
        logLine("<- " + visible(l.text) + (l.terminated ? "" : " (no CR)"));
    bus_.forgetCommands();
    // Text sent without a carriage return shows once the sender pauses.
    if (!bus_.pendingLine().empty() && monoUs() - lastHeardUs_ > 100'000 &&
        bus_.pendingLine() != pendingLogged_) {
        pendingLogged_ = bus_.pendingLine();
        logLine("<- " + visible(pendingLogged_) + " (no CR yet)");
    }
    if (bus_.pendingLine().empty()) pendingLogged_.clear();
}

void MeterServer::save() {
    for (size_t i = 0; i < opt_.meters.size(); ++i)
        if (!opt_.meters[i].nvFile.empty()) saveMemory(i);
}

void MeterServer::close() {
    const bool hadLink = line_.isOpen();
    line_.close(); // removes the link only if it is still ours
    logLine(hadLink ? "metersim: stopped, " + linkName_ + " removed" : "metersim: stopped");
}

void MeterServer::saveMemory(size_t meter) {
    std::string why;
    if (!writeNvFile(opt_.meters[meter].nvFile, bus_.meter(meter).nv, why))
        logLine(why + ": the memory is not saved");
}

// std::endl flushes every line, so the log stays current even if the process is killed.
void MeterServer::logLine(const std::string& text) {
    *log_ << stamp() << ' ' << text << std::endl;
}

} // namespace sim
